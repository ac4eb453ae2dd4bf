// Runs GoogleTest inside a QApplication so tests can drive real widgets.
// A fatal failure (ASSERT_*) ends the whole test, also from inside a helper:
// it is thrown, and GoogleTest catches it at the test.
#include <QApplication>
#include <gtest/gtest.h>

namespace {
class StopOnFatalFailure : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.type() == ::testing::TestPartResult::kFatalFailure) {
      throw ::testing::AssertionException(result);
    }
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new StopOnFatalFailure);
  return RUN_ALL_TESTS();
}
