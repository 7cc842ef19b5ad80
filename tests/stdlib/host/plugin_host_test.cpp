// The host services lent to plugins: quota accounting, the call deadline,
// the service table built from capabilities, the value layout, and the
// ZEVO_PLUGIN_POLICY switch.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "stdlib/host/plugin_host.h"
#include "stdlib/host/plugin_manifest.h"
#include "stdlib/host/zevo_plugin.h"

namespace {

using namespace ZevoStd;

// Calls the services a plugin would receive directly from C++, with no plugin loaded. The
// allocation and cancel functions take no quota argument: they work on whichever PluginActivation
// is current, so a test sets up a PluginHostQuota and then opens an activation on it. Activations
// nest by scope, and leaving one brings back the quota and deadline of the one outside it. The
// later tests check which functions a capability set puts in the service table, the bytes of a
// plugin value, and the words the policy variable accepts.
TEST(PluginQuota, RefusesPastTheLimitAndCountsRequestedSizes) {
    PluginHostQuota quota;
    quota.max_memory_bytes = 100;
    PluginActivation active(&quota);
    void* sixty = plugin_host_alloc(60);
    ASSERT_NE(sixty, nullptr);
    void* forty = plugin_host_alloc(40);  // exactly reaches the limit
    ASSERT_NE(forty, nullptr);
    EXPECT_EQ(quota.memory_bytes, 100u);
    EXPECT_EQ(plugin_host_alloc(1), nullptr);
    EXPECT_EQ(plugin_host_alloc(UINT64_MAX), nullptr);  // no overflow in the test
    plugin_host_free(forty);
    EXPECT_EQ(quota.memory_bytes, 60u);
    EXPECT_EQ(quota.allocations.size(), 1u);
    plugin_host_free(nullptr);
    EXPECT_EQ(quota.memory_bytes, 60u);
    plugin_host_free(sixty);
    EXPECT_EQ(quota.memory_bytes, 0u);
    EXPECT_TRUE(quota.allocations.empty());
}

TEST(PluginQuota, ZeroBytesGivesAUsableBlockRecordedAsZero) {
    PluginHostQuota quota;
    quota.max_memory_bytes = 10;
    PluginActivation active(&quota);
    auto* block = static_cast<unsigned char*>(plugin_host_alloc(0));
    ASSERT_NE(block, nullptr);
    block[0] = 7;  // one usable byte
    EXPECT_EQ(quota.memory_bytes, 0u);
    ASSERT_EQ(quota.allocations.count(block), 1u);
    // The recorded size is the size asked for, not the byte really handed out, so zero-byte blocks
    // use up none of the limit.
    EXPECT_EQ(quota.allocations[block], 0u);
    plugin_host_free(block);
    EXPECT_TRUE(quota.allocations.empty());
}

TEST(PluginQuota, NoLimitStillCountsAndReleaseFreesEverything) {
    PluginHostQuota quota;
    {
        PluginActivation active(&quota);
        for (int i = 0; i < 5; ++i) ASSERT_NE(plugin_host_alloc(1000), nullptr);
    }
    // The blocks outlive the activation: 5 times 1000 bytes stay on the quota's books until
    // plugin_quota_release frees them.
    EXPECT_EQ(quota.memory_bytes, 5000u);
    plugin_quota_release(quota);  // the sanitizer build reports any block left behind
    EXPECT_EQ(quota.memory_bytes, 0u);
    EXPECT_TRUE(quota.allocations.empty());
}

TEST(PluginQuota, OutsideAnyCallbackNothingIsRecorded) {
    PluginHostQuota quota;
    void* untracked = plugin_host_alloc(16);
    ASSERT_NE(untracked, nullptr);
    {
        PluginActivation active(&quota);
        void* tracked = plugin_host_alloc(8);
        plugin_host_free(untracked);  // unknown to the quota, freed all the same
        // Freeing a block the quota never recorded must not lower its count, so only the 8 tracked
        // bytes remain.
        EXPECT_EQ(quota.memory_bytes, 8u);
        plugin_host_free(tracked);
    }
    EXPECT_EQ(quota.memory_bytes, 0u);
}

TEST(PluginQuota, ActivationsNestAndRestore) {
    PluginHostQuota outer, inner;
    {
        PluginActivation a(&outer);
        void* x = plugin_host_alloc(3);
        {
            PluginActivation b(&inner);
            void* y = plugin_host_alloc(5);
            EXPECT_EQ(inner.memory_bytes, 5u);
            plugin_host_free(y);
        }
        // Allocated after the inner scope has closed, so it counts towards outer again: 3 + 4 = 7,
        // without the 5 bytes that went to inner.
        void* z = plugin_host_alloc(4);
        EXPECT_EQ(outer.memory_bytes, 7u);
        plugin_host_free(x);
        plugin_host_free(z);
    }
    EXPECT_EQ(outer.memory_bytes, 0u);
    EXPECT_EQ(inner.memory_bytes, 0u);
}

TEST(PluginDeadline, ArmedOnlyWithALimitAndStaysPassed) {
    PluginHostQuota quota;
    EXPECT_EQ(plugin_host_should_cancel(), 0);  // never armed on this thread
    {
        PluginActivation unlimited(&quota, 0, plugin_steady_now_ns());
        EXPECT_EQ(plugin_host_should_cancel(), 0);
    }
    {
        PluginActivation limited(&quota, 1, plugin_steady_now_ns());
        // Bounds the wait below, so a deadline that never passes fails the test instead of hanging
        // it.
        const std::uint64_t start = plugin_steady_now_ns();
        while (plugin_host_should_cancel() == 0) ASSERT_LT(plugin_steady_now_ns() - start, 5000000000u);
        EXPECT_EQ(plugin_host_should_cancel(), 1);
        {
            // An inner call with a generous limit is not cancelled, and the
            // outer deadline is back once it returns.
            PluginActivation inner(&quota, 60000, plugin_steady_now_ns());
            EXPECT_EQ(plugin_host_should_cancel(), 0);
        }
        EXPECT_EQ(plugin_host_should_cancel(), 1);
    }
    // Leaving the outermost activation also takes its passed deadline away.
    EXPECT_EQ(plugin_host_should_cancel(), 0);
}

TEST(PluginDeadline, HugeLimitSaturatesInsteadOfWrapping) {
    PluginHostQuota quota;
    // Added to the current time, a limit this large would wrap round to a moment in the past and
    // cancel the call at once.
    PluginActivation active(&quota, UINT64_MAX, plugin_steady_now_ns());
    EXPECT_EQ(plugin_host_should_cancel(), 0);
}

TEST(PluginServiceTable, EachCapabilitySwitchesItsSlots) {
    struct Case {
        PluginNameSet caps;
        bool log, memory, cancel;
    };
    // "memory" switches alloc and free together, so a plugin never gets a real alloc beside a
    // disabled free.
    const Case cases[] = {
        {{}, false, false, false},
        {{"log"}, true, false, false},
        {{"memory"}, false, true, false},
        {{"cancel"}, false, false, true},
        {plugin_all_capabilities(), true, true, true},
    };
    for (const Case& c : cases) {
        const ZevoPluginHostApi api = plugin_host_api_for(c.caps);
        EXPECT_EQ(api.abi_version, 10100u);
        EXPECT_EQ(api.reserved0, 0u);
        ASSERT_TRUE(api.log && api.alloc && api.free && api.should_cancel);  // always a full table
        EXPECT_EQ(api.log == plugin_host_log, c.log);
        EXPECT_EQ(api.alloc == plugin_host_alloc, c.memory);
        EXPECT_EQ(api.free == plugin_host_free, c.memory);
        EXPECT_EQ(api.should_cancel == plugin_host_should_cancel, c.cancel);
    }
}

TEST(PluginServiceTable, DisabledServicesAreHarmless) {
    PluginHostQuota quota;
    // The limit of 1 is there so that the real cancel function will soon report a passed deadline,
    // which the loop below waits for.
    PluginActivation active(&quota, 1, plugin_steady_now_ns());
    const ZevoPluginHostApi api = plugin_host_api_for({});
    testing::internal::CaptureStderr();
    api.log("not shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(api.alloc(8), nullptr);
    int local = 0;
    api.free(&local);  // must not reach the C allocator
    while (plugin_host_should_cancel() == 0) {
    }
    EXPECT_EQ(api.should_cancel(), 0);
    EXPECT_EQ(quota.memory_bytes, 0u);
}

TEST(PluginServiceTable, LogWritesOneTaggedLine) {
    testing::internal::CaptureStderr();
    plugin_host_log("hello");
    // A null message is written as empty text after the tag, not passed on to the stream as a null
    // pointer.
    plugin_host_log(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ZevoPlugin] hello\n[ZevoPlugin] \n");
}

TEST(PluginLayout, ValuePayloadBytes) {
    ZevoPluginValue v{};
    v.tag = ZEVO_PLUGIN_BOOL;
    // Writing through bits sets all eight payload bytes, so none keeps an old value. The check of
    // bytes[8] expects the lowest byte first, as on little-endian machines.
    v.as.bits = 1;  // how the host writes true
    unsigned char bytes[16];
    std::memcpy(bytes, &v, sizeof v);
    EXPECT_EQ(bytes[8], 1);
    for (int i = 9; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(v.as.boolean, 1);
    v.as.number = 2.5;
    double d;
    // Reads the number back from offset 8, which shows that it shares the payload's place with
    // bits and boolean.
    std::memcpy(&d, reinterpret_cast<unsigned char*>(&v) + 8, sizeof d);
    EXPECT_EQ(d, 2.5);
}

TEST(PluginPolicySwitch, TrimmedCaseFoldedWords) {
    struct Case {
        const char* value;  // null: unset
        bool locked;
    };
    // Blanks, tabs and line ends around the word are dropped and case is ignored, but the rest
    // must match as a whole: "lock ed" and "manifest_locked" do not lock.
    const Case cases[] = {
        {nullptr, false}, {"", false},          {"yes", false},      {"0", false},
        {" Locked ", true}, {"\tMANIFEST-LOCKED\n", true}, {"require", true}, {"Required", true},
        {"1", true},      {"TRUE", true},       {"lock ed", false},  {"manifest_locked", false},
    };
    for (const Case& c : cases) {
        if (c.value) setenv("ZEVO_PLUGIN_POLICY", c.value, 1);
        else unsetenv("ZEVO_PLUGIN_POLICY");
        EXPECT_EQ(plugin_manifest_policy_required(), c.locked) << (c.value ? c.value : "(unset)");
    }
    // The variable belongs to the whole process, so the last row's value would otherwise still be
    // set for later tests.
    unsetenv("ZEVO_PLUGIN_POLICY");
}

}  // namespace
