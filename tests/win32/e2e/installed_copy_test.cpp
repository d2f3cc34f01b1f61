// A released copy of Mirvane as a user has it: the folder the installer wrote or the zip
// unpacked, named by MIRVANE_RELEASE_DIR (scripts/release-tests sets it; without it these
// scenarios are skipped). The copy runs from its own folder with the prefix's own log directory.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e_session.h"

namespace mirvane::e2e {
namespace {

namespace fs = std::filesystem;

class E2eReleasedCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t dir[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"MIRVANE_RELEASE_DIR", dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "MIRVANE_RELEASE_DIR names no released copy";
    folder_ = fs::path(std::wstring(dir, n));
    ASSERT_TRUE(fs::exists(folder_ / "Mirvane.exe")) << to_utf8(folder_.wstring());
  }

  Process start() const { return Process(folder_ / "Mirvane.exe", {}, L"", folder_); }

  fs::path folder_;
};

TEST_F(E2eReleasedCopy, StartsAndItsButtonStartsAndStopsTheEngine) {
  Process mirvane = start();
  const MainWindow main = MainWindow::of(mirvane);
  ASSERT_NE(main.button, nullptr) << "no Start/Stop button";
  for (const wchar_t* status : {L"Running", L"Stopped"}) {
    ASSERT_TRUE(click(main.button));
    EXPECT_TRUE(wait_until([&] { return main.status() == status; }, 15s)) << to_utf8(status);
  }
  EXPECT_TRUE(mirvane.close(main.window));
}

TEST_F(E2eReleasedCopy, ConvertsCopiedTextInAllAppsMode) {
  const fs::path file = folder_ / "config" / "configuration.json";
  nlohmann::ordered_json config;
  std::ifstream(file) >> config;
  config["interact_all_apps"] = 1;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << config.dump();

  Process mirvane = start();
  const MainWindow main = MainWindow::of(mirvane);
  ASSERT_NE(main.button, nullptr);
  ASSERT_TRUE(click(main.button));
  ASSERT_TRUE(wait_until([&] { return main.status() == L"Running"; }, 15s));
  copy_text(L"שלום עולם");
  EXPECT_TRUE(wait_until([] { return clipboard_text() == L"םלוע םולש"; }, 15s))
      << to_utf8(clipboard_text().value_or(L"(no text)"));
  EXPECT_TRUE(mirvane.close(main.window));
}

// The installer run over a running copy ends it first (silent mode does not ask).
TEST_F(E2eReleasedCopy, SilentUpgradeEndsTheRunningCopy) {
  wchar_t setup[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"MIRVANE_SETUP", setup, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "MIRVANE_SETUP names no installer";
  Process mirvane = start();
  ASSERT_NE(MainWindow::of(mirvane).window, nullptr);

  Process installer(fs::path(std::wstring(setup, n)), {L"/S"}, L"", folder_);
  EXPECT_EQ(installer.wait(120s), std::optional<DWORD>(0));
  EXPECT_TRUE(mirvane.wait(0ms).has_value()) << "Mirvane.exe still runs after the upgrade";
}

}  // namespace
}  // namespace mirvane::e2e
