/*
 * Turns a QrProgress snapshot into the UTF-8 Chinese texts a download window shows: the counts
 * line and the activity line.
 */
#include "app/download_display.h"

namespace zv::app {

std::string QrCountsText(const QrProgress& progress) {
  return "共 " + std::to_string(progress.total) + " 张二维码：成功 " +
         std::to_string(progress.succeeded) + "，失败 " + std::to_string(progress.failed) +
         "，识别 " + std::to_string(progress.decoded);
}

// Checked in priority order: an index write error once finished, then the latest decoded link,
// then the finished message naming the target, then the last saved file. An empty result leaves
// the label as it was.
std::string QrActivityText(const QrProgress& progress, const std::string& target) {
  if (progress.finished && !progress.indexError.empty())
    return "识别结果未写入：" + progress.indexError;
  if (!progress.lastLink.empty()) return "最近识别：" + progress.lastLink;
  if (progress.finished) return "下载完成：" + target;
  if (!progress.lastFile.empty()) return "已保存 " + progress.lastFile;
  return {};
}

}  // namespace zv::app
