// OffThreadPoster: how an OffThreadWork of the Qt window hands its outcome to
// the window thread: queued to `context`, and dropped when `context` is gone
// by then.
//
// Thread rule: the poster may be called on any thread; `context` lives on
// the window thread.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

#include "app/off_thread_work.h"

namespace zv::app {

inline OffThreadWork::Poster OffThreadPoster(QObject* context) {
  return [context](OffThreadWork::Closure onWindowThread) {
    QMetaObject::invokeMethod(context, std::move(onWindowThread), Qt::QueuedConnection);
  };
}

}  // namespace zv::app
