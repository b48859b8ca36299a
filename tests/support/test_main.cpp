// Entry point of every test program: COM for the shell objects, then GoogleTest
// with its result printer behind a wrapper of ours (see StdoutOnlyPrinter).
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// GoogleTest's own printers write every failed and skipped result line to
// OutputDebugStringA as well as to stdout. Under 32-bit Wine run by qemu-i386
// that call raises the debug-print exception, whose unwinding kills the process
// with no summary. This wrapper forwards every event to the default printer but
// prints the result lines itself, in the same form, to stdout only.
class StdoutOnlyPrinter : public testing::TestEventListener {
public:
  explicit StdoutOnlyPrinter(testing::TestEventListener* inner) : inner_(inner) {}

  void OnTestProgramStart(const testing::UnitTest& u) override { inner_->OnTestProgramStart(u); }
  void OnTestIterationStart(const testing::UnitTest& u, int i) override {
    inner_->OnTestIterationStart(u, i);
  }
  void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override {
    inner_->OnEnvironmentsSetUpStart(u);
  }
  void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override {
    inner_->OnEnvironmentsSetUpEnd(u);
  }
  void OnTestSuiteStart(const testing::TestSuite& s) override { inner_->OnTestSuiteStart(s); }
  void OnTestStart(const testing::TestInfo& t) override { inner_->OnTestStart(t); }
  void OnTestDisabled(const testing::TestInfo& t) override { inner_->OnTestDisabled(t); }
  void OnTestPartResult(const testing::TestPartResult& r) override {
    if (r.type() == testing::TestPartResult::kSuccess) return;
    std::printf("%s\n", ResultLine(r).c_str());
    std::fflush(stdout);
  }
  void OnTestEnd(const testing::TestInfo& t) override { inner_->OnTestEnd(t); }
  void OnTestSuiteEnd(const testing::TestSuite& s) override { inner_->OnTestSuiteEnd(s); }
  void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override {
    inner_->OnEnvironmentsTearDownStart(u);
  }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override {
    inner_->OnEnvironmentsTearDownEnd(u);
  }
  void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
    inner_->OnTestIterationEnd(u, i);
  }
  void OnTestProgramEnd(const testing::UnitTest& u) override { inner_->OnTestProgramEnd(u); }

  // "file:line: Failure" (or "Skipped") and the message, as GoogleTest prints it.
  static std::string ResultLine(const testing::TestPartResult& r) {
    std::string line = testing::internal::FormatFileLocation(r.file_name(), r.line_number());
    line += r.skipped() ? " Skipped\n" : " Failure\n";
    return line + r.message();
  }

private:
  std::unique_ptr<testing::TestEventListener> inner_;
};

// Cases named *Cp932.* hold only on a double-byte system code page; the runs on
// any other code page leave them out unless a filter asks for them by name (the
// ctest runs *_cp932 do, under a Japanese locale).
void LeaveOutOtherCodePagesCases() {
  if (GetACP() == 932) return;
  std::string filter = GTEST_FLAG_GET(filter);
  if (filter != "*") return;
  GTEST_FLAG_SET(filter, "-*Cp932.*");
}

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  testing::InitGoogleTest(&argc, argv);
  LeaveOutOtherCodePagesCases();
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  if (testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer()))
    listeners.Append(new StdoutOnlyPrinter(printer));
  int rc = RUN_ALL_TESTS();
  CoUninitialize();
  return rc;
}
