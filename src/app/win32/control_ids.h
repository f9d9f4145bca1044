// The control identifiers of the Win32 main window: GetDlgItem(window, id)
// finds each control, for the window's own code and for tests that drive the
// running program from another process.
#pragma once

namespace zv::app::win32 {

enum ControlId : int {
  kKeywordsGroup = 100,  // 分组框1
  kKeywordsBox,          // 编辑框_关键词
  kRunGroup,             // 分组框2
  kPagesLabel,           // 透明标签1
  kPagesBox,             // 编辑框_采集页数
  kWorkerCapLabel,       // 透明标签2
  kWorkerCapList,        // 组合框1
  kCollectButton,        // 按钮_采集
  kStopButton,           // 按钮_停止
  kImportButton,         // 按钮_导入
  kClearButton,          // 按钮_清空
  kTimeFilterGroup,      // 分组框4
  kWithinMonth,          // 单选框_一个月内
  kWithinWeek,           // 单选框_一周内
  kWithinDay,            // 单选框_一天内
  kAllTime,              // 单选框_全部时间
  kExportGroup,          // 分组框3
  kExportAll,            // 单选框1
  kExportAllQr,          // 单选框2
  kExportGroupQr,        // 单选框_微信群
  kExportPersonalQr,     // 单选框_个人微信
  kFolderButton,         // 按钮_保存路径
  kFolderBox,            // 编辑框_路径
  kExportButton,         // 按钮_导出
  kResultList,           // 超级列表框1
  kStatusBar,            // 状态条1
};

}  // namespace zv::app::win32
