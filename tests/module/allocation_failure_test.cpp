// An allocation that fails inside plugMain, while an instance is made or a frame runs, must
// not unwind into the host: the call answers failure, nothing the failed call made is left
// behind, the host's GL state is as it was, and the next call works.
//
// This binary replaces the global allocation functions, and the plugin module, loaded into
// it, allocates through them too (the binary exports its symbols): a test arms them to fail
// the n-th allocation from now that the plugin's own code makes (not the host kit's, nor the
// standard library's out-of-line code).

#include "hostkit/gl_state.h"
#include "hostkit/host_error.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/gl_object_counter.h"
#include "tests/support/host_harness.h"
#include "tests/support/plugin_module.h"
#include "tests/support/scoped_variable.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <string_view>

namespace {

// Allocations left before one fails; negative: none fails.
long allocationsBeforeFailure = -1;
bool allocationFailed = false;

bool FromThePlugin(const void* caller) {
    Dl_info info{};
    if (dladdr(caller, &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const std::string_view file = info.dli_fname;
    const std::string_view module = "QuorVantile.so";
    return file.size() >= module.size() && file.substr(file.size() - module.size()) == module;
}

// Counts an allocation toward the armed failure; throws when it is the one.
void CountAllocation(const void* caller) {
    if (allocationsBeforeFailure >= 0 && FromThePlugin(caller)) {
        if (allocationsBeforeFailure == 0) {
            allocationsBeforeFailure = -1;
            allocationFailed = true;
            throw std::bad_alloc();
        }
        --allocationsBeforeFailure;
    }
}

void* Allocate(std::size_t size, const void* caller) {
    CountAllocation(caller);
    if (void* memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment, const void* caller) {
    CountAllocation(caller);
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
    if (void* memory = std::aligned_alloc(align, rounded)) {
        return memory;
    }
    throw std::bad_alloc();
}

// Arms the n-th allocation from now to fail, for the scope.
class FailingAllocation {
  public:
    explicit FailingAllocation(long n) {
        allocationFailed = false;
        allocationsBeforeFailure = n;
    }
    ~FailingAllocation() { allocationsBeforeFailure = -1; }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // The armed failure happened.
    static bool Happened() { return allocationFailed; }
};

} // namespace

// Every form of the allocation functions is replaced, so that whatever allocates with one
// (the GL driver's compiler included) frees with its counterpart here: all of them are
// malloc and free underneath, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, __builtin_return_address(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, __builtin_return_address(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment, __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment, __builtin_return_address(0));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment, __builtin_return_address(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment, __builtin_return_address(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

using Rgba = std::array<float, 4>;

class AllocationFailureTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // The first instantiation in a process loads the GL entry points, the counter's with
        // them: let it happen before counting.
        HostHarness first(16, 16, 16, 16);
        ASSERT_TRUE(first.Instantiate());
    }
};

// Instantiations through plugMain, each with one allocation made to fail, the n-th for n from
// 0 by `step(n)`, until one makes no failing allocation and succeeds. Each failed call must
// answer failure and leave the host's GL state as it was; every instance is deinstantiated.
// Returns how many calls failed; `instantiated` says whether the last one succeeded.
int InstantiateThroughFailures(const std::function<long(long)>& step, bool& instantiated) {
    const hostkit::EffectModule& module = PluginModule();
    const hostkit::GlStateSnapshot before = hostkit::GlStateSnapshot::Capture();
    int failedCalls = 0;
    instantiated = false;
    for (long n = 0; !instantiated && n < 1000000; n = step(n)) {
        ffgl::Viewport viewport{0, 0, 64, 36};
        ffgl::Mixed answer{};
        {
            FailingAllocation failure(n);
            answer = module.Call(ffgl::kInstantiateGL, &viewport);
            instantiated = !FailingAllocation::Happened();
        }
        EXPECT_EQ(hostkit::GlStateSnapshot::Capture().ChangesFrom(before),
                  std::vector<std::string>{})
            << "allocation " << n;
        if (hostkit::FailedPointer(answer)) {
            EXPECT_FALSE(instantiated) << "failed without a failing allocation";
            ++failedCalls;
            continue;
        }
        module.Call(ffgl::kDeinstantiateGL, nullptr, answer.PointerValue);
        instantiated = true;
    }
    return failedCalls;
}

// Every allocation of an instantiation in turn fails once (every 29th past the first 64): each
// such call answers failure and frees what it made; the first call with no failure makes an
// instance.
TEST_F(AllocationFailureTest, InstantiationAnswersFailureAndLeavesNothing) {
    GlObjectCounter counter;
    bool instantiated = false;
    const int failedCalls =
        InstantiateThroughFailures([](long n) { return n + (n < 64 ? 1 : 29); }, instantiated);
    EXPECT_TRUE(instantiated);
    EXPECT_GT(failedCalls, 20);
    EXPECT_EQ(counter.Created().Describe(), counter.Deleted().Describe());
}

// The same within the shader warm-up's rehearsal, sampled: every 53rd allocation, with another
// instance holding the programs (cold), so that each try rehearses without compiling.
TEST_F(AllocationFailureTest, AFailureInTheWarmUpAnswersFailureAndLeavesNothing) {
    HostHarness keeper(16, 16, 16, 16);
    {
        const ScopedWarmUp off(false);
        ASSERT_TRUE(keeper.Instantiate());
    }
    const ScopedWarmUp warmUp(true);
    GlObjectCounter counter;
    bool instantiated = false;
    const int failedCalls = InstantiateThroughFailures([](long n) { return n + 53; }, instantiated);
    EXPECT_TRUE(instantiated);
    EXPECT_GT(failedCalls, 20);
    EXPECT_EQ(counter.Created().Describe(), counter.Deleted().Describe());
}

// A frame whose allocation fails fails alone: it answers failure with the host's GL state as
// it was (the harness checks), and the next frame succeeds. An instance's first frame
// allocates a hundred-odd times (targets' bookkeeping, the tracker's lists), a later one a
// few; every thirteenth of the first and each of a later one's are made to fail.
TEST_F(AllocationFailureTest, AFrameAnswersFailureAndTheNextOneWorks) {
    auto picture = [](int x, int y) {
        const bool lit = std::abs(x - 30) < 8 && std::abs(y - 18) < 8;
        return lit ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    };
    auto failOnce = [](HostHarness& host, long n, double at) {
        uint32_t answer = ffgl::kSuccess;
        {
            FailingAllocation failure(n);
            answer = host.Frame(at);
        }
        EXPECT_TRUE(answer == ffgl::kSuccess || answer == ffgl::kFail) << answer;
        EXPECT_EQ(host.Frame(at + 1.0 / 60), ffgl::kSuccess);
    };
    for (long n = 0; n < 130; n += 13) {
        SCOPED_TRACE("first frame, allocation " + std::to_string(n));
        HostHarness host(64, 36, 64, 36);
        ASSERT_TRUE(host.Instantiate());
        host.SetPicture(picture);
        failOnce(host, n, 0.0);
    }
    HostHarness host(64, 36, 64, 36);
    ASSERT_TRUE(host.Instantiate());
    host.SetPicture(picture);
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_EQ(host.Frame(frame / 60.0), ffgl::kSuccess);
    }
    for (long n = 0; n < 8; ++n) {
        SCOPED_TRACE("steady frame, allocation " + std::to_string(n));
        failOnce(host, n, 1.0 + n / 10.0);
    }
}

} // namespace
