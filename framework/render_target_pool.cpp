#include "framework/render_target_pool.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Pool {
    std::vector<std::unique_ptr<PooledTarget>> entries;

    // When the module is unloaded or the process ends: targets still held belong to instances
    // the host never released, and no GL call may be made here, so they are let go as they
    // are; the pool's own storage is freed.
    ~Pool() {
        for (std::unique_ptr<PooledTarget>& entry : entries) {
            static_cast<void>(entry.release());
        }
    }
};

std::vector<std::unique_ptr<PooledTarget>>& ThePool() {
    static Pool pool;
    return pool.entries;
}

bool Matches(const PooledTarget& entry, GlContextHandle context, int width, int height) {
    return entry.context == context && entry.width == width && entry.height == height &&
           entry.format == GL_RGBA8 && entry.target.Exists();
}

} // namespace

bool AcquirePooledTarget(PooledTargetHolder& holder, int width, int height) {
    const GlContextHandle context = CurrentGlContext();
    if (holder.entry != nullptr && Matches(*holder.entry, context, width, height)) {
        return true;
    }
    ReleasePooledTarget(holder);

    auto& pool = ThePool();
    for (const auto& entry : pool) {
        if (Matches(*entry, context, width, height)) {
            ++entry->referenceCount;
            holder.entry = entry.get();
            return true;
        }
    }

    // Room for the entry before the target exists: a list that cannot grow (an allocation
    // failing) must not leave a target made and unlisted, nor the holder pointing at it.
    pool.reserve(pool.size() + 1);
    auto entry = std::make_unique<PooledTarget>();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    entry->format = GL_RGBA8;
    entry->referenceCount = 1;
    if (!entry->target.Allocate(width, height, GL_RGBA8)) {
        entry->target.Release();
        return false;
    }
    holder.entry = entry.get();
    pool.push_back(std::move(entry));
    return true;
}

void ReleasePooledTarget(PooledTargetHolder& holder) {
    PooledTarget* entry = holder.entry;
    holder.entry = nullptr;
    if (entry == nullptr) {
        return;
    }
    if (entry->referenceCount-- >= 2) {
        return;
    }
    auto& pool = ThePool();
    auto found = std::find_if(pool.begin(), pool.end(),
                              [&](const auto& candidate) { return candidate.get() == entry; });
    if (found != pool.end()) {
        (*found)->target.Release();
        pool.erase(found);
    }
}

size_t PooledTargetCount() {
    return ThePool().size();
}
