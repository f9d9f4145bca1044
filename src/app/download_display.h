// What a download window shows of a QR download, whatever its toolkit: the
// fixed notice, the line while it starts, the counts and the activity line
// after each progress report. UTF-8 texts. Pure functions, any thread.
#pragma once

#include <string>

#include "app/qr_download.h"

namespace zv::app {

inline constexpr const char* kQrNoticeText =
    "图片和识别结果 index.tsv 存入导出文件夹的 qr 子文件夹";
inline constexpr const char* kQrStartingText = "正在下载二维码图片...";

// "共 N 张二维码：成功 S，失败 F，识别 D".
std::string QrCountsText(const QrProgress& progress);

// The activity line after `progress`, for images saved into `target` (a
// UTF-8 path); empty when the line stays as it was.
std::string QrActivityText(const QrProgress& progress, const std::string& target);

}  // namespace zv::app
