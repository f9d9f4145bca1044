// KeywordFileLoader: reads keyword files (import and drop) on threads of its
// own, so a slow or large file never holds up the window.
//
// Thread rule: a window-thread object. Each Load reads on a new thread (an
// OffThreadWork); the outcome comes back as the loaded() signal on the window
// thread, and only for the file asked for last (an earlier read that ends
// later is dropped). The destructor waits for the reads in progress; each is
// bounded by the read limit of ReadKeywordFile.
#pragma once

#include <QObject>
#include <QString>

#include "app/keyword_file.h"
#include "app/off_thread_work.h"

namespace zv::app {

class KeywordFileLoader final : public QObject {
  Q_OBJECT

 public:
  explicit KeywordFileLoader(QObject* parent = nullptr);
  ~KeywordFileLoader() override;

  // Starts reading `path` (as the file system names it).
  void Load(const QString& path);

 signals:
  void loaded(const zv::app::KeywordFileRead& read, const QString& path);

 private:
  OffThreadWork reads_;
};

}  // namespace zv::app
