#include "app/gui/keyword_file_loader.h"

#include <QFile>
#include <QMetaObject>

namespace zv::app {

KeywordFileLoader::KeywordFileLoader(QObject* parent) : QObject(parent) {}

KeywordFileLoader::~KeywordFileLoader() {
  for (auto& [request, reader] : readers_) reader.join();
}

void KeywordFileLoader::Load(const QString& path) {
  const int request = ++lastRequest_;
  const std::string nativePath = QFile::encodeName(path).toStdString();
  readers_.emplace(request, std::thread([this, request, nativePath, path] {
                     const KeywordFileRead read = ReadKeywordFile(nativePath);
                     // Delivered on the window thread; dropped if this object is gone by then.
                     QMetaObject::invokeMethod(
                         this, [this, request, read, path] { Finish(request, read, path); },
                         Qt::QueuedConnection);
                   }));
}

void KeywordFileLoader::Finish(int request, const KeywordFileRead& read, const QString& path) {
  // The thread has already posted its last word.
  if (const auto reader = readers_.find(request); reader != readers_.end()) {
    reader->second.join();
    readers_.erase(reader);
  }
  if (request == lastRequest_) emit loaded(read, path);
}

}  // namespace zv::app
