// Programs for WAV files from desktop entries in temporary XDG folders.
#include "console/core/DesktopApps.h"

#include <gtest/gtest.h>

#include <fstream>

#include "console/core/PlayTime.h"
#include "tests/support/TempDir.h"

namespace vl::console {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

TEST(DesktopApps, ExecLinesSplitAndTakeTheFile) {
  struct Case {
    std::string exec;
    Args args;
  } cases[] = {
      {"vlc --started-from-file %U", {"vlc", "--started-from-file", "/t/a b.wav"}},
      {"player", {"player", "/t/a b.wav"}},
      {"\"/opt/My Player/run\" --open=%f -x", {"/opt/My Player/run", "--open=/t/a b.wav", "-x"}},
      {"\"quoted \\\"arg\\\" \\$HOME\" %F", {"quoted \"arg\" $HOME", "/t/a b.wav"}},
      {"app %i %c %k %% %d", {"app", "--icon", "icon-x", "App", "%", "/t/a b.wav"}},
  };
  for (const Case& c : cases) {
    auto split = SplitExec(c.exec);
    ASSERT_TRUE(split) << c.exec;
    DesktopApp app{"app.desktop", "App", *split, "icon-x", {}};
    EXPECT_EQ(LaunchArguments(app, "/t/a b.wav"), c.args) << c.exec;
  }
  EXPECT_FALSE(SplitExec("\"open"));
  EXPECT_FALSE(SplitExec("   "));
}

TEST(DesktopApps, EntriesThatMayNotBeShownAreRefused) {
  EXPECT_TRUE(ParseDesktopEntry("[Desktop Entry]\nType=Application\nName=A\nExec=a %f\n", "a.desktop"));
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Link\nName=A\nExec=a\n", "a.desktop"));
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Application\nNoDisplay=true\nExec=a\n", "a.desktop"));
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Application\nHidden=true\nExec=a\n", "a.desktop"));
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Application\nName=A\n", "a.desktop"));
  // Keys of another group do not count.
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Action x]\nType=Application\nExec=a\n", "a.desktop"));
  auto app = ParseDesktopEntry(
      "# c\n[Desktop Entry]\nType=Application\nName=Player\nName[ru]=Плеер\nExec=p\nMimeType=audio/wav;audio/ogg;\n"
      "[Desktop Action new]\nExec=q\n",
      "p.desktop");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->name, "Player");
  EXPECT_EQ(app->exec, Args{"p"});
  EXPECT_EQ(app->mimeTypes, (Args{"audio/wav", "audio/ogg"}));
}

TEST(DesktopApps, FoldersListCachedThenDeclaredAppsOnceEach) {
  test::TempDir home, system;
  const fs::path user = home / "applications", shared = system / "applications";
  auto entry = [](const std::string& name, const std::string& mime) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name + " %f\nMimeType=" + mime + "\n";
  };
  Write(shared / "zed.desktop", entry("Zed", "audio/wav;"));
  Write(shared / "alpha.desktop", entry("Alpha", "audio/x-wav;"));
  Write(shared / "video.desktop", entry("Video", "video/mp4;"));
  Write(shared / "kde" / "player.desktop", entry("KdePlayer", "audio/ogg;"));
  Write(shared / "mimeinfo.cache", "[MIME Cache]\naudio/wav=kde-player.desktop;gone.desktop;\n");
  // The user's own entry hides the system's of the same id.
  Write(user / "zed.desktop", entry("MyZed", "audio/wav;"));
  std::vector<fs::path> dirs{user, shared};
  std::vector<std::string_view> mimes(std::begin(kWaveMimeTypes), std::end(kWaveMimeTypes));
  auto apps = AppsForMime(dirs, mimes);
  std::vector<std::string> names;
  for (const auto& a : apps) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"KdePlayer", "Alpha", "MyZed"}));

  test::TempDir config;
  std::vector<fs::path> configDirs{config.Path()};
  EXPECT_FALSE(DefaultAppId(configDirs, dirs, mimes));
  Write(config / "mimeapps.list", "[Added Associations]\naudio/wav=zed.desktop;\n[Default Applications]\n"
                                  "audio/x-wav=alpha.desktop;zed.desktop\n");
  EXPECT_EQ(DefaultAppId(configDirs, dirs, mimes), "alpha.desktop");
}

TEST(PlayTime, MinutesBelowAnHourHoursFromIt) {
  EXPECT_EQ(FormatPlayTime(0), "00:00");
  EXPECT_EQ(FormatPlayTime(65), "01:05");
  EXPECT_EQ(FormatPlayTime(3599), "59:59");
  EXPECT_EQ(FormatPlayTime(3600), "01:00:00");
  EXPECT_EQ(FormatPlayTime(36000 + 61), "10:01:01");
}

}  // namespace
}  // namespace vl::console
