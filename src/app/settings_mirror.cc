/*
 * Holds the run settings under one mutex, so the window thread's setters and the engine threads'
 * readers never see a half-written value. Each call takes the lock once; readers hand back copies,
 * so a caller keeps its value after a later set.
 */
#include "app/settings_mirror.h"

#include <utility>

namespace zv::app {

void SettingsMirror::SetKeywords(text::Text keywords) {
  MutexLock lock(mutex_);
  keywords_ = std::move(keywords);
}

void SettingsMirror::SetPages(text::Text pages) {
  MutexLock lock(mutex_);
  pages_ = std::move(pages);
}

void SettingsMirror::SetFilter(harvest::TimeFilter filter) {
  MutexLock lock(mutex_);
  filter_ = filter;
}

void SettingsMirror::SetWorkerCap(text::Text workerCap) {
  MutexLock lock(mutex_);
  workerCap_ = std::move(workerCap);
}

// Returns a copy made under the lock, never a reference into the guarded member.
text::Text SettingsMirror::KeywordsText() const {
  MutexLock lock(mutex_);
  return keywords_;
}

text::Text SettingsMirror::PagesText() const {
  MutexLock lock(mutex_);
  return pages_;
}

harvest::TimeFilter SettingsMirror::Filter() const {
  MutexLock lock(mutex_);
  return filter_;
}

text::Text SettingsMirror::WorkerCapText() const {
  MutexLock lock(mutex_);
  return workerCap_;
}

}  // namespace zv::app
