// The large-table allocator: usable memory of the size asked for, huge-page aligned where it
// can be, and a refusal (not a short block) for a size no machine has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

TEST(PlatformLargeAlloc, GivesWritableMemoryOrRefuses) {
    for (size_t size : {size_t(0), size_t(100), (size_t(16) << 20) + 48, (size_t(5) << 20) + 1}) {
        auto* p = static_cast<unsigned char*>(platform_large_alloc(size));
        ASSERT_NE(p, nullptr) << size;
        if (size > 0) {
            std::memset(p, 0xA5, size);
            EXPECT_EQ(p[size - 1], 0xA5);
        }
#ifndef _WIN32
        // Blocks of 2 MB and more start on a huge-page boundary, so that the kernel can back them.
        if (size >= (size_t(2) << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (uintptr_t(2) << 20), 0u) << size;
        }
#endif
        platform_large_free(p);
    }
    EXPECT_EQ(platform_large_alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(platform_large_alloc(SIZE_MAX - 4096), nullptr);
    platform_large_free(nullptr);
}
