// Long runs as a front end drives them: the progress a run tells while it walks
// and reads, and a stop asked for at any step, which must leave every earlier
// file whole and nothing new beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assembly.h"
#include "file_io.h"
#include "test_files.h"

using quillbyte::AssemblyReport;
using quillbyte::RunControl;
using quillbyte::RunProgress;

namespace {

using test_files::Put;
using test_files::Snapshot;

class RunControlTest : public test_files::InFreshFolder {
 protected:
  // in/web: three small files, then one of 3 MiB (read in several pieces), then two more.
  void MakeSources() {
    Put("in/web/a.txt", "alpha");
    Put("in/web/b.txt", "bravo");
    Put("in/web/c/d.txt", "charlie");
    Put("in/web/c/e.bin", std::string(size_t{3} << 20, 'E'));
    Put("in/web/f.txt", "foxtrot");
    Put("in/web/g.txt", "golf");
    Put("in/big.bin", std::string(size_t{3} << 20, 'B'));
    std::filesystem::create_directories("out");
  }

  static quillbyte::AssemblyRequest Bundle() {
    quillbyte::AssemblyRequest request;
    request.Bundle.emplace();
    request.Bundle->BundleName = "web";
    request.Bundle->Sources.push_back({"in/web", ""});
    request.ModuleName = "out/web.obj";
    request.HeaderName = "out/web.h";
    request.NoSync = true;
    return request;
  }

  static quillbyte::AssemblyRequest Single() {
    quillbyte::AssemblyRequest request;
    request.SourceFile = "in/big.bin";
    request.ModuleName = "out/big.obj";
    request.LabelName = "big";
    request.AlignmentText = "4";
    request.NoSync = true;
    return request;
  }

  static AssemblyReport Run(bool bundle, const RunControl* control) {
    return bundle ? quillbyte::Assemble(Bundle(), control)
                  : quillbyte::Assemble(Single(), control);
  }
};

TEST_F(RunControlTest, ProgressCountsFilesAndBytesToTheEnd) {
  MakeSources();
  const uint64_t total = 5 + 5 + 7 + (uint64_t{3} << 20) + 7 + 4;
  const struct {
    bool Bundle;
    uint64_t Files;
    uint64_t Bytes;
  } kCases[] = {{true, 6, total}, {false, 1, uint64_t{3} << 20}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Bundle ? "bundle" : "single file");
    std::vector<RunProgress> told;
    RunControl control;
    control.Progress = [&](const RunProgress& progress) { told.push_back(progress); };
    const AssemblyReport report = Run(c.Bundle, &control);
    ASSERT_TRUE(report.Succeeded) << report.Failure;
    EXPECT_FALSE(report.Stopped);
    ASSERT_FALSE(told.empty());
    // A bundle first says how many files its walk has found so far.
    size_t walked = 0;
    while (walked < told.size() && told[walked].FilesTotal == 0) {
      if (walked > 0) {
        EXPECT_GE(told[walked].FilesDone, told[walked - 1].FilesDone);
      }
      ++walked;
    }
    if (c.Bundle) {
      ASSERT_GT(walked, c.Files);
      EXPECT_EQ(told[walked - 1].FilesDone, c.Files);
    } else {
      EXPECT_EQ(walked, 0u);
    }
    // Then it reads: the counts only grow, and the big file is told piece by piece.
    size_t piecesOfBig = 0;
    for (size_t i = walked; i < told.size(); ++i) {
      EXPECT_EQ(told[i].FilesTotal, c.Files);
      if (i > walked) {
        EXPECT_GE(told[i].FilesDone, told[i - 1].FilesDone) << i;
        EXPECT_GE(told[i].BytesDone, told[i - 1].BytesDone) << i;
      }
      if (told[i].SourceSize == uint64_t{3} << 20 && told[i].SourceDone > 0 &&
          told[i].SourceDone < told[i].SourceSize) {
        ++piecesOfBig;
      }
    }
    EXPECT_GE(piecesOfBig, 2u) << "the big file's pieces were not told";
    EXPECT_EQ(told.back().FilesDone, c.Files);
    EXPECT_EQ(told.back().BytesDone, c.Bytes);
    EXPECT_EQ(quillbyte::ProgressPermille(told.back()), 1000u);
  }
}

// A stop at every step of a run: while the folders are walked, between files, in the middle of a
// file, and after the last one before the files are moved into place. The run then fails as
// stopped, and the folder holds exactly what it held before: the earlier files whole, no new
// file and no temporary.
TEST_F(RunControlTest, StopAtAnyStepChangesNothing) {
  MakeSources();
  const struct {
    const char* What;
    bool Bundle;
    std::function<bool(const RunProgress&)> StopWhen;
  } kCases[] = {
      {"bundle, while walking", true,
       [](const RunProgress& p) { return p.FilesTotal == 0 && p.FilesDone == 2; }},
      {"bundle, between files", true,
       [](const RunProgress& p) { return p.FilesTotal != 0 && p.FilesDone == 2; }},
      {"bundle, in the middle of a file", true,
       [](const RunProgress& p) { return p.SourceDone > 0 && p.SourceDone < p.SourceSize; }},
      {"bundle, after the last file", true,
       [](const RunProgress& p) { return p.FilesTotal != 0 && p.FilesDone == p.FilesTotal; }},
      {"single file, before its first byte", false,
       [](const RunProgress& p) { return p.FilesTotal == 1 && p.SourceDone == 0; }},
      {"single file, in its middle", false,
       [](const RunProgress& p) { return p.SourceDone > 0 && p.SourceDone < p.SourceSize; }},
      {"single file, after its last byte", false,
       [](const RunProgress& p) { return p.FilesDone == 1; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    // Earlier files from a whole run, with other bytes than the stopped run would write.
    std::filesystem::remove_all("out");
    std::filesystem::create_directories("out");
    Put("out/web.obj", "earlier module");
    Put("out/web.h", "earlier header");
    Put("out/big.obj", "earlier module");
    Put("out/big.inc", "earlier include");
    const std::map<std::string, std::string> before = Snapshot(folder_);

    std::atomic<bool> stop{false};
    bool stopAsked = false;
    size_t toldAfterStop = 0;
    RunControl control;
    control.Stop = &stop;
    control.Progress = [&](const RunProgress& progress) {
      if (stopAsked) ++toldAfterStop;
      if (!stopAsked && c.StopWhen(progress)) {
        stop = true;
        stopAsked = true;
      }
    };
    const AssemblyReport report = Run(c.Bundle, &control);
    ASSERT_TRUE(stopAsked) << "the step never came";
    EXPECT_FALSE(report.Succeeded);
    EXPECT_TRUE(report.Stopped);
    EXPECT_EQ(report.Failure, quillbyte::kStopped);
    EXPECT_TRUE(report.Lines.empty());
    EXPECT_EQ(toldAfterStop, 0u) << "the run went on after the stop";
    EXPECT_EQ(Snapshot(folder_), before);
  }
}

// A failure that is no stop stays what it is, with or without a control.
TEST_F(RunControlTest, FailureWithoutStopIsNoStop) {
  MakeSources();
  std::atomic<bool> stop{false};
  RunControl control;
  control.Stop = &stop;
  quillbyte::AssemblyRequest request = Single();
  request.SourceFile = "in/missing.bin";
  const AssemblyReport report = quillbyte::Assemble(request, &control);
  EXPECT_FALSE(report.Succeeded);
  EXPECT_FALSE(report.Stopped);
  EXPECT_NE(report.Failure.find("missing.bin"), std::string::npos) << report.Failure;
}

TEST(ProgressText, SaysWhatIsDoneInAFewWords) {
  const struct {
    RunProgress Progress;
    const char* Text;
    unsigned Permille;
  } kCases[] = {
      {{0, 0, 0, 0, 0}, "listing: 0 files", 0},
      {{1, 0, 0, 0, 0}, "listing: 1 file", 0},
      {{20001, 0, 0, 0, 0}, "listing: 20,001 files", 0},
      {{0, 1, 0, 0, 0}, "0 bytes", 0},
      {{0, 1, 1, 1, 0}, "1 byte", 0},
      {{0, 1, 1536, 1536, 4096}, "1.5 KiB of 4.0 KiB", 375},
      {{0, 1, uint64_t{512} << 20, uint64_t{512} << 20, uint64_t{1} << 30}, "512.0 MiB of 1.0 GiB",
       500},
      {{1, 1, 1000, 1000, 1000}, "1,000 bytes of 1,000 bytes", 1000},
      {{1234, 20001, uint64_t{3} << 29, 0, 0}, "1,234 of 20,001 files, 1.5 GiB", 61},
      {{1, 4, 10, 512, 1024}, "1 of 4 files, 10 bytes", 375},
      {{4, 4, 10, 0, 0}, "4 of 4 files, 10 bytes", 1000},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(quillbyte::ProgressText(c.Progress), c.Text);
    EXPECT_EQ(quillbyte::ProgressPermille(c.Progress), c.Permille) << c.Text;
  }
}

}  // namespace
