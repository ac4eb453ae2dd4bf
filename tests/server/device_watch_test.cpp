// The server's device watch on the hidapi build, on the hidraw testbed: its
// libudev monitor's descriptor waited on by the loop, and the promise that
// nothing of it runs once it is gone.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <memory>
#include <string>

#include "server/device_watch.h"
#include "tests/support/hidraw_testbed.h"

namespace {

// A switch plugged in as the watch ends (SIGTERM in the same pass of the
// loop as the plug event): whether the loop has found the monitor ready,
// read the event or neither when the watch goes, nothing of the watch runs
// after, the handler included. The testbed sends the uevent before Plug
// returns, so the monitor is ready at once.
TEST(DeviceWatchOnTestbed, NothingOfItRunsOnceItIsGone) {
  enum class End { Never, BeforeTheLoopLooks, InTheSamePass, AfterTheEventWasRead };
  for (const End end :
       {End::Never, End::BeforeTheLoopLooks, End::InTheSamePass, End::AfterTheEventWasRead}) {
    SCOPED_TRACE(static_cast<int>(end));
    HidrawTestbed testbed;
    asio::io_context io(1);
    int heard = 0;
    std::unique_ptr<server::DeviceWatch> watch =
        server::DeviceWatch::Start(io, [&](bool, const std::string&) { ++heard; });
    ASSERT_TRUE(watch);
    testbed.PlugSwitch();
    switch (end) {
      case End::Never: break;
      case End::BeforeTheLoopLooks: watch.reset(); break;
      case End::InTheSamePass: asio::post(io, [&] { watch.reset(); }); break;
      case End::AfterTheEventWasRead:
        io.run_one();  // the monitor's wait completes and posts the event
        watch.reset();
        break;
    }
    io.poll();
    if (end == End::Never) {
      EXPECT_GT(heard, 0);
    } else {
      EXPECT_EQ(heard, 0);
    }
  }
}

}  // namespace
