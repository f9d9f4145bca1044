/*
 * Supplies the desktop's implementation of the window's dialogs through a factory. It builds the
 * profile-refusal notice on the interface alone, so a test's dialogs receive it too.
 */
#include "app/gui/window_dialogs.h"

#include <QFileDialog>

namespace zv::app {

namespace {

class DesktopDialogs final : public WindowDialogs {
 public:
  QString ChooseKeywordFile(const QString& previous) override {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("文本文档 (*.txt)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (!previous.isEmpty()) dialog.selectFile(previous);
    // A cancel returns empty, and value(0) is also empty when nothing was selected.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
  }

  QString ChooseFolder(const QString& title) override {
    return QFileDialog::getExistingDirectory(nullptr, title);
  }

  void ShowNotice(const QString& title, const QString& text, QMessageBox::Icon icon) override {
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }
};

}  // namespace

void ShowProfileRefusal(WindowDialogs& dialogs, const std::vector<std::string>& problems) {
  // Each problem goes on its own line. The first follows a blank line, because this heading
  // already ends in a newline.
  QString text = QStringLiteral("站点配置文件无法使用，程序将退出：\n");
  for (const std::string& problem : problems)
    text += QLatin1Char('\n') + QString::fromStdString(problem);
  dialogs.ShowNotice(QStringLiteral("站点配置文件"), text, QMessageBox::Critical);
}

std::unique_ptr<WindowDialogs> MakeDesktopDialogs() { return std::make_unique<DesktopDialogs>(); }

}  // namespace zv::app
