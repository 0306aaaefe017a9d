// plugMain on arbitrary sequences of calls with no GL context: any code, any index or value,
// the records each code takes (or a null pointer), with no instance or with one of two
// instances built the way code 18 builds them but without GL.
//
// Every record the plugin reads or writes is a heap block of exactly the size the binary
// interface gives it, and every string buffer is exactly as long as its maxToWrite, so that
// AddressSanitizer sees any byte written or read past them. What the plugin returns is read
// as a host reads it: 32 bytes of plugin info, 40 of extended info, 16 of a parameter
// display (code 7), and the NUL-terminated texts.
//
// Codes that need a GL context are never sent: 17 (a frame), 18 (instantiation) and 19
// (deinstantiation, which releases GL objects).
//
// Input: one call after another until the bytes run out; FuzzedDataProvider takes the numbers
// from the end and the record bytes and strings from the front.

#include "host/ffgl_abi.h"
#include "host/plugin_factory.h"
#include "host/plugin_identity.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" ffgl::Mixed plugMain(uint32_t code, ffgl::Mixed input, void* instanceID);

namespace {

[[noreturn]] void Fail(uint32_t code, const char* what) {
    std::fprintf(stderr, "code %u: %s\n", code, what);
    std::abort();
}

// Heap blocks of exactly the requested size, freed after the call.
class Blocks {
  public:
    void* Exact(size_t size, FuzzedDataProvider& input) {
        void* block = std::malloc(size);
        if (block == nullptr) {
            std::abort();
        }
        std::memset(block, 0, size);
        const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(size);
        if (!bytes.empty()) {
            std::memcpy(block, bytes.data(), bytes.size());
        }
        blocks.emplace_back(block);
        return block;
    }
    template <class T> T* Record(FuzzedDataProvider& input) {
        return static_cast<T*>(Exact(sizeof(T), input));
    }
    // A NUL-terminated copy, or null now and then.
    const char* Text(FuzzedDataProvider& input) {
        if (input.ConsumeIntegralInRange(0, 7) == 0) {
            return nullptr;
        }
        const std::string text = input.ConsumeRandomLengthString(64);
        char* copy = static_cast<char*>(Exact(text.size() + 1, input));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }

  private:
    struct Free {
        void operator()(void* block) const { std::free(block); }
    };
    std::vector<std::unique_ptr<void, Free>> blocks;
};

// Parameter and element numbers: mostly near the real ones, now and then anything.
uint32_t IndexFrom(FuzzedDataProvider& input) {
    return input.ConsumeIntegralInRange(0, 3) == 0 ? input.ConsumeIntegral<uint32_t>()
                                                   : input.ConsumeIntegralInRange<uint32_t>(0, 30);
}

// A value input: the index in the low half, and the high half as whatever a host left in the
// register, which the plugin must ignore.
ffgl::Mixed ValueFrom(FuzzedDataProvider& input) {
    ffgl::Mixed mixed;
    mixed.PointerValue =
        reinterpret_cast<void*>(static_cast<uintptr_t>(input.ConsumeIntegral<uint32_t>()) << 32);
    mixed.UIntValue = IndexFrom(input);
    return mixed;
}

ffgl::Mixed PointerTo(const void* record) {
    return ffgl::PointerMixed(record);
}

// A string buffer of exactly maxToWrite bytes, or a null address.
void FillStringQuery(ffgl::GetStringStruct& query, Blocks& blocks, FuzzedDataProvider& input) {
    query.parameterNumber = IndexFrom(input);
    if (input.ConsumeIntegralInRange(0, 7) == 0) {
        query.address = nullptr;
        query.maxToWrite = input.ConsumeIntegral<uint32_t>();
        return;
    }
    query.maxToWrite = input.ConsumeIntegralInRange<uint32_t>(0, 48);
    query.address = static_cast<char*>(blocks.Exact(query.maxToWrite, input));
}

// The input a code takes: its record (exactly sized) or a null pointer, else a value.
ffgl::Mixed InputFor(uint32_t code, Blocks& blocks, FuzzedDataProvider& input) {
    const bool nullRecord = input.ConsumeIntegralInRange(0, 15) == 0;
    // The record is built either way, so that flipping this choice shifts little else.
    const auto record = [&](auto* typed) {
        return nullRecord ? PointerTo(nullptr) : PointerTo(typed);
    };
    switch (code) {
    case ffgl::kSetParameter: {
        auto* set = blocks.Record<ffgl::SetParameterStruct>(input);
        set->ParameterNumber = IndexFrom(input);
        return record(set);
    }
    case ffgl::kSetTime:
        return record(blocks.Record<double>(input));
    case ffgl::kResize:
        return record(blocks.Record<ffgl::Viewport>(input));
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue:
    case ffgl::kGetFileParameterExtension:
    case ffgl::kGetSeparatorElementIndex: {
        auto* query = blocks.Record<ffgl::ElementQuery>(input);
        query->ParameterNumber = IndexFrom(input);
        query->ElementNumber = IndexFrom(input);
        return record(query);
    }
    case ffgl::kSetParameterElementValue: {
        auto* set = blocks.Record<ffgl::SetParameterElementValueStruct>(input);
        set->ParameterNumber = IndexFrom(input);
        set->ElementNumber = IndexFrom(input);
        return record(set);
    }
    case ffgl::kSetBeatInfo:
        return record(blocks.Record<ffgl::BeatInfo>(input));
    case ffgl::kSetHostInfo: {
        auto* host = blocks.Record<ffgl::HostInfo>(input);
        host->name = blocks.Text(input);
        host->version = blocks.Text(input);
        return record(host);
    }
    case ffgl::kGetRange: {
        auto* range = blocks.Record<ffgl::GetRangeStruct>(input);
        range->parameterNumber = IndexFrom(input);
        return record(range);
    }
    case ffgl::kGetThumbnail: {
        auto* thumbnail = blocks.Record<ffgl::ThumbnailInfo>(input);
        thumbnail->rgbaPixelBuffer = nullptr; // asks for the size only
        return record(thumbnail);
    }
    case ffgl::kGetParameterEvents: {
        auto* events = blocks.Record<ffgl::GetParameterEventsStruct>(input);
        if (input.ConsumeBool()) {
            events->events = nullptr;
            events->numEvents = input.ConsumeIntegral<uint32_t>();
        } else {
            events->numEvents = input.ConsumeIntegralInRange<uint32_t>(0, 24);
            events->events = static_cast<ffgl::ParamEvent*>(
                blocks.Exact(events->numEvents * sizeof(ffgl::ParamEvent), input));
        }
        return record(events);
    }
    case ffgl::kGetParamGroup:
    case ffgl::kGetParamDisplayName: {
        auto* query = blocks.Record<ffgl::GetStringStruct>(input);
        FillStringQuery(*query, blocks, input);
        return record(query);
    }
    default:
        return ValueFrom(input);
    }
}

bool FailedPointer(ffgl::Mixed result) {
    return result.PointerValue == nullptr ||
           reinterpret_cast<uintptr_t>(result.PointerValue) == ffgl::kFail;
}

// Reads what a code returns the way a host does; numeric answers leave the high half zero.
void ReadAnswer(uint32_t code, ffgl::Mixed result, ffgl::Mixed input) {
    volatile size_t sink = 0;
    switch (code) {
    case ffgl::kGetInfo: {
        if (FailedPointer(result)) {
            Fail(code, "no plugin info");
        }
        ffgl::PluginInfo info;
        std::memcpy(&info, result.PointerValue, sizeof info);
        sink = sink + info.PluginType;
        return;
    }
    case ffgl::kGetExtendedInfo: {
        if (FailedPointer(result)) {
            Fail(code, "no extended info");
        }
        ffgl::PluginExtendedInfo info;
        std::memcpy(&info, result.PointerValue, sizeof info);
        sink = sink + (info.Description != nullptr ? std::strlen(info.Description) : 0);
        sink = sink + (info.About != nullptr ? std::strlen(info.About) : 0);
        return;
    }
    case ffgl::kGetParameterDisplay: {
        if (!FailedPointer(result)) {
            char shown[16];
            std::memcpy(shown, result.PointerValue, sizeof shown);
            sink = sink + static_cast<unsigned char>(shown[15]);
        }
        return;
    }
    case ffgl::kGetParameterName:
    case ffgl::kGetPluginShortName:
    case ffgl::kGetParameterElementName:
    case ffgl::kGetFileParameterExtension:
        if (!FailedPointer(result)) {
            sink = sink + std::strlen(static_cast<const char*>(result.PointerValue));
        }
        return;
    case ffgl::kGetThumbnail:
        if (input.PointerValue != nullptr && result.UIntValue == ffgl::kFail) {
            const auto* thumbnail = static_cast<const ffgl::ThumbnailInfo*>(input.PointerValue);
            if (thumbnail->width != 0 || thumbnail->height != 0) {
                Fail(code, "no thumbnail, yet a size other than 0x0");
            }
        }
        break;
    case ffgl::kGetRange:
        if (input.PointerValue != nullptr && result.UIntValue == ffgl::kSuccess) {
            const auto* range = static_cast<const ffgl::GetRangeStruct*>(input.PointerValue);
            if (!(range->min <= range->max)) {
                Fail(code, "a range whose minimum is above its maximum");
            }
        }
        break;
    default:
        break;
    }
    if ((reinterpret_cast<uintptr_t>(result.PointerValue) >> 32) != 0) {
        Fail(code, "a numeric answer with garbage in the high half of the register");
    }
}

// Every code, the unassigned and retired ones too; the GL codes are left out.
constexpr uint32_t kCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                               15, 16, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34, 35, 36, 37,
                               38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};

bool NeedsGl(uint32_t code) {
    return code == ffgl::kProcessOpenGL || code == ffgl::kInstantiateGL ||
           code == ffgl::kDeinstantiateGL;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Instances as code 18 makes them, short of the GL part: parameters at their defaults.
    // Building one costs far more than a call, so two are kept and reset for every input.
    static const std::unique_ptr<CFFGLPlugin> instances[2] = {CreatePluginInstance(),
                                                              CreatePluginInstance()};
    for (const auto& instance : instances) {
        for (size_t i = 0; i < instance->GetNumParams(); ++i) {
            instance->GetParam(i)->SetValue(instance->GetParam(i)->GetDefault());
        }
    }

    while (input.remaining_bytes() > 0) {
        uint32_t code = input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeIntegral<uint32_t>()
                                                                : input.PickValueInArray(kCodes);
        if (NeedsGl(code)) {
            code = ffgl::kGetInfo;
        }
        const int which = input.ConsumeIntegralInRange(0, 2);
        void* instance = which == 0 ? nullptr : instances[which - 1].get();

        Blocks blocks;
        const ffgl::Mixed in = InputFor(code, blocks, input);
        const auto* events =
            code == ffgl::kGetParameterEvents
                ? static_cast<const ffgl::GetParameterEventsStruct*>(in.PointerValue)
                : nullptr;
        const uint32_t capacity = events != nullptr ? events->numEvents : 0;

        const ffgl::Mixed result = plugMain(code, in, instance);
        ReadAnswer(code, result, in);

        if (events != nullptr && events->events != nullptr && result.UIntValue == ffgl::kSuccess &&
            events->numEvents > capacity) {
            Fail(code, "more events reported than the host has room for");
        }
    }
    return 0;
}
