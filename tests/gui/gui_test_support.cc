/*
 * Holds a process-wide list of test factories, which ZV_GUI_TEST fills during static
 * initialization and MakeRegisteredTests turns into fresh test objects. Also builds the shown
 * window each test drives, with fake dialogs.
 */
#include "gui_test_support.h"

#include <utility>
#include <vector>

namespace zv::app::testing {

namespace {

// A function-local static is built on its first call, so registrations from any file's static
// initializers find it ready.
std::vector<TestFactory>& Registry() {
  static std::vector<TestFactory> factories;
  return factories;
}

}  // namespace

int RegisterTest(TestFactory factory) {
  Registry().push_back(std::move(factory));
  return static_cast<int>(Registry().size());
}

std::vector<std::unique_ptr<QObject>> MakeRegisteredTests() {
  std::vector<std::unique_ptr<QObject>> tests;
  for (const TestFactory& factory : Registry()) tests.push_back(factory());
  return tests;
}

bool AllRowsDone(const QAbstractItemModel& list, int rows) {
  constexpr int kStatusColumn = static_cast<int>(harvest::ResultColumn::Status);
  if (list.rowCount() != rows) return false;
  for (int row = 0; row < rows; ++row) {
    if (list.index(row, kStatusColumn).data().toString() != U("采集完成")) return false;
  }
  return true;
}

// Leaves dialogs pointing into the FakeDialogs the window now owns, so the pointer is valid only
// while that window lives.
std::unique_ptr<MainWindow> MakeWindow(FakeDialogs*& dialogs, const std::string& site) {
  auto fake = std::make_unique<FakeDialogs>();
  dialogs = fake.get();
  harvest::EngineConfig config{.site = site};
  config.restrictToFirstProcessor = false;
  auto window = std::make_unique<MainWindow>(std::move(config), std::move(fake));
  window->show();
  return window;
}

}  // namespace zv::app::testing
