/*
 * Runs the context builder on a startup thread and checks both outcomes: a finished context handed
 * back to the caller, or the end of the process with code 101 and the reason on stderr. A failure
 * never returns, so those cases run as death tests.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include "shell/context.hpp"
#include "shell/embedded.hpp"

namespace {

TEST(Startup, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  size_t stack = 0;
  auto ctx = shell::build_on_startup_thread([&] {
    // The attributes are read inside the builder because they must describe the startup thread,
    // not the test's own.
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return shell::generated_context();
  });
  EXPECT_GE(stack, shell::kStartupStack);
  EXPECT_EQ(ctx.config.windows.at(0).label, "main");
}

TEST(StartupDeathTest, AContextBuilderThatFailsEndsTheProcessWith101) {
  // This style starts the test program afresh for the child, which matters because the code under
  // test creates a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(shell::build_on_startup_thread([]() -> webview::Context { throw std::runtime_error("boom"); }),
              ::testing::ExitedWithCode(101), "generated context panicked during creation: boom");
  // A configuration without window "main" is such a failure.
  EXPECT_EXIT(shell::build_on_startup_thread([] {
                return shell::build_context(R"({"productName":"x","version":"1","identifier":"a.b","site":"https://x",
                    "windows":[],"security":{"csp":{}},"updater":{"endpoints":[],"pubkey":""},"icons":[],
                    "capabilities":[]})",
                                            embedded::assets(), "");
              }),
              ::testing::ExitedWithCode(101), "no window \"main\"");
}

}  // namespace
