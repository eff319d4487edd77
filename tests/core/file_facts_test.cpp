// What a bundle may record of each file besides its bytes: its media type
// from its extension (with the user's rules), and its modification time.
#include <gtest/gtest.h>
#include <sys/types.h>
#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif

#include <optional>
#include <string>

#include "file_times.h"
#include "media_types.h"
#include "test_files.h"

using quillbyte::ExtensionOf;
using quillbyte::MediaTypes;

// The last extension decides, letter case does not matter, and a name with no extension, an
// unlisted one or only a leading dot gets application/octet-stream.
TEST(MediaTypes, FromExtension) {
  struct Case {
    const char *path, *type;
  } const cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"INDEX.HTM", "text/html; charset=utf-8"},
      {"css/site.min.css", "text/css; charset=utf-8"},
      {"app.js", "text/javascript; charset=utf-8"},
      {"lib/module.MJS", "text/javascript; charset=utf-8"},
      {"data.json", "application/json; charset=utf-8"},
      {"app.js.map", "application/json; charset=utf-8"},
      {"logo.svg", "image/svg+xml; charset=utf-8"},
      {"a/b.c/photo.JPG", "image/jpeg"},
      {"photo.jpeg", "image/jpeg"},
      {"img.png", "image/png"},
      {"anim.gif", "image/gif"},
      {"pic.webp", "image/webp"},
      {"pic.avif", "image/avif"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"fonts/a.woff", "font/woff"},
      {"fonts/a.woff2", "font/woff2"},
      {"fonts/a.ttf", "font/ttf"},
      {"fonts/a.otf", "font/otf"},
      {"app.wasm", "application/wasm"},
      {"notes.txt", "text/plain; charset=utf-8"},
      {"feed.xml", "application/xml; charset=utf-8"},
      {"doc.pdf", "application/pdf"},
      {"clip.mp4", "video/mp4"},
      {"clip.webm", "video/webm"},
      {"song.mp3", "audio/mpeg"},
      {"song.ogg", "audio/ogg"},
      {"site.webmanifest", "application/manifest+json; charset=utf-8"},
      // No extension, or one nobody listed.
      {"README", "application/octet-stream"},
      {"folder.d/README", "application/octet-stream"},
      {".htaccess", "application/octet-stream"},
      {"conf/.env", "application/octet-stream"},
      {"name.", "application/octet-stream"},
      {"data.unknownext", "application/octet-stream"},
      // A dot file may still have an extension after its first name part.
      {".config.json", "application/json; charset=utf-8"},
      {"archive.tar.gz", "application/gzip"},
  };
  const MediaTypes types;
  for (const Case& c : cases) EXPECT_EQ(types.TypeOf(c.path), c.type) << c.path;
}

// The extension comes back lower-cased and without its dot. It is empty when the name ends in a
// dot or has a dot only as its first character; "..x" still gives "x".
TEST(MediaTypes, ExtensionOf) {
  struct Case {
    const char *path, *extension;
  } const cases[] = {
      {"a.TXT", "txt"}, {"x/y.tar.GZ", "gz"}, {"x.y/z", ""}, {".bashrc", ""},
      {"dir/.bashrc", ""}, {"a.", ""}, {"", ""}, {"..x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
}

TEST(MediaTypes, UserRules) {
  struct Case {
    const char* rule;
    const char* path;
    const char* type;
  } const cases[] = {
      // Added.
      {"md=text/markdown", "README.md", "text/markdown; charset=utf-8"},
      {"glb=model/gltf-binary", "scene.GLB", "model/gltf-binary"},
      // Overridden, whatever the case of the extension.
      {"JS=application/javascript", "app.js", "application/javascript; charset=utf-8"},
      {"png=image/x-png", "a.PNG", "image/x-png"},
      // Parameters are kept as given; no second charset.
      {"txt=text/plain; charset=iso-8859-1", "a.txt", "text/plain; charset=iso-8859-1"},
      {"bin=application/octet-stream;x=1", "a.bin", "application/octet-stream;x=1"},
  };
  // A fresh table for each rule, so an earlier row cannot change a later one.
  for (const Case& c : cases) {
    MediaTypes types;
    std::string error;
    ASSERT_TRUE(types.Add(c.rule, error)) << c.rule << ": " << error;
    // In these rows a charset is appended to the text types and to the js override, but never when
    // the rule already carries parameters, and not to the image or binary types.
    EXPECT_EQ(types.TypeOf(c.path), c.type) << c.rule;
  }
  // The last rule for an extension wins.
  MediaTypes types;
  std::string error;
  // "x" and "X" name the same extension, so the second Add replaces the first.
  ASSERT_TRUE(types.Add("x=a/b", error));
  ASSERT_TRUE(types.Add("X=c/d", error));
  EXPECT_EQ(types.TypeOf("f.x"), "c/d");
}

TEST(MediaTypes, RefusedRules) {
  struct Case {
    const char* rule;
    const char* problem;  // part of the message
  } const cases[] = {
      {"md", "EXT=TYPE"},
      {"text/markdown", "EXT=TYPE"},
      {"=text/plain", "extension before '=' is empty"},
      {".md=text/markdown", "without a '.'"},
      {"a/b=text/plain", "without a '.'"},
      {"m d=text/plain", "without a '.'"},
      {"md=", "type/subtype"},
      {"md=text", "type/subtype"},
      {"md=text/", "type/subtype"},
      {"md=/markdown", "type/subtype"},
      {"md=text/mark down", "parameters"},
      {"md=text/markdown\n", "parameters"},
      {"md=text/mark\"down", "parameters"},
      {"md=té/x", "type/subtype"},
      {"md=text/markdown; charset", "name=value"},
      {"md=text/markdown; =utf-8", "name=value"},
      {"md=text/markdown; charset=", "name=value"},
  };
  // Each rule must be refused with a message that contains the row's fragment.
  for (const Case& c : cases) {
    MediaTypes types;
    std::string error;
    EXPECT_FALSE(types.Add(c.rule, error)) << c.rule;
    EXPECT_NE(error.find(c.problem), std::string::npos) << c.rule << ": " << error;
    // The message stays on one line, even for a rule that itself ends in a newline.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(FileTimes, SourceDateEpoch) {
  struct Case {
    const char* value;
    bool taken;
    std::optional<int64_t> limit;
  } const cases[] = {
      {nullptr, true, std::nullopt},
      {"", true, std::nullopt},
      {"0", true, 0},
      {"1700000000", true, 1700000000},
      {"9223372036854775799", true, INT64_C(9223372036854775799)},
      {"99999999999999999999", false, std::nullopt},
      {"-1", false, std::nullopt},
      {"+5", false, std::nullopt},
      {"12 ", false, std::nullopt},
      {" 12", false, std::nullopt},
      {"1.5", false, std::nullopt},
      {"0x10", false, std::nullopt},
      {"yesterday", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Starts at 7 so the check shows the call overwrote it. An unset or empty variable must leave
    // no limit at all.
    std::optional<int64_t> limit = 7;
    std::string error;
    const char* shown = c.value ? c.value : "(unset)";
    // "9223372036854775799" fits in int64_t, but the 20-digit value does not and is refused.
    // Signs, spaces, fractions and hex are refused too.
    EXPECT_EQ(quillbyte::ParseSourceDateEpoch(c.value, limit, error), c.taken) << shown;
    if (c.taken) {
      EXPECT_EQ(limit, c.limit) << shown;
    } else {
      EXPECT_NE(error.find("SOURCE_DATE_EPOCH"), std::string::npos) << error;
    }
  }
}

TEST(FileTimes, Clamped) {
  struct Case {
    int64_t seconds;
    std::optional<int64_t> limit;
    int64_t recorded;
  } const cases[] = {
      {100, std::nullopt, 100}, {100, 200, 100}, {300, 200, 200}, {200, 200, 200}, {5, 0, 0},
  };
  for (const Case& c : cases) {
    // The recorded time is the file's time, capped at the limit when there is one. For example,
    // 300 with a limit of 200 gives 200, and 100 with no limit stays 100.
    EXPECT_EQ(quillbyte::ClampedTime(c.seconds, c.limit), c.recorded) << c.seconds;
  }
}

class FileTimesOnDisk : public test_files::InFreshFolder {};

TEST_F(FileTimesOnDisk, ModifiedTimeOfAFile) {
  const std::string path = "dated.txt";
  test_files::Put(path, "x");
  struct Case {
    int64_t seconds;
  } const cases[] = {{0}, {86400}, {1234567890}, {1700000000}, {4102444800}};
  for (const Case& c : cases) {
#ifdef _WIN32
    // The 64-bit call: 32-bit Windows programs have a 32-bit time_t.
    struct __utimbuf64 times;
    times.actime = c.seconds;
    times.modtime = c.seconds;
    ASSERT_EQ(_utime64(path.c_str(), &times), 0) << c.seconds;
#else
    struct utimbuf times;
    times.actime = static_cast<time_t>(c.seconds);
    times.modtime = static_cast<time_t>(c.seconds);
    ASSERT_EQ(utime(path.c_str(), &times), 0) << c.seconds;
#endif
    int64_t seconds = -1;
    std::string error;
    ASSERT_TRUE(quillbyte::ModifiedTimeOf(path, seconds, error)) << error;
    EXPECT_EQ(seconds, c.seconds);
  }
  int64_t seconds = 0;
  std::string error;
  // A missing file fails, and the error names its path.
  EXPECT_FALSE(quillbyte::ModifiedTimeOf("missing", seconds, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}
