/*
 * Reads a keyword file off the window thread. It hands the outcome back by emitting loaded() from
 * the closure the read returns, which OffThreadWork runs on the window thread.
 */
#include "app/gui/keyword_file_loader.h"

#include <QFile>

#include "app/gui/off_thread_poster.h"

namespace zv::app {

KeywordFileLoader::KeywordFileLoader(QObject* parent)
    : QObject(parent), reads_(OffThreadPoster(this)) {}

KeywordFileLoader::~KeywordFileLoader() = default;

void KeywordFileLoader::Load(const QString& path) {
  // QFile::encodeName turns the QString into the file system's own byte encoding, the form
  // ReadKeywordFile takes.
  const std::string nativePath = QFile::encodeName(path).toStdString();
  reads_.Start([this, nativePath, path]() -> OffThreadWork::Closure {
    const KeywordFileRead read = ReadKeywordFile(nativePath);
    // The read and the original QString path are copied into the closure, so the signal carries
    // the path as the caller gave it.
    return [this, read, path] { emit loaded(read, path); };
  });
}

}  // namespace zv::app
