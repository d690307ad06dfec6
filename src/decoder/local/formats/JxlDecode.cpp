/*
 * Drives libjxl as an event loop: the decoder gets the whole input once, then each call to process
 * returns a status that says what to fetch or supply. decodeJxl makes a decoder for one picture
 * and ends at its first full image. JxlFrames keeps its decoder in State, counts the frames in a
 * header pass, rewinds, and lets next() resume the loop for one frame a call. Both use one shared
 * table of library functions and pass pixels and colour description to finishPicture.
 */
#include "decoder/local/formats/JxlDecode.h"

#include "decoder/local/formats/FormatResult.h"
#include "decoder/local/formats/SharedLibrary.h"

#include <QThread>

#include <cstring>
#include <type_traits>

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <algorithm>
#include <memory>

namespace mf::formats {

namespace {

// The pointers take their types from libjxl's own declarations, so a call with the wrong arguments
// does not compile. Each library records its own missing symbols: a runner function that is not
// found leaves threaded false and does not touch usable.
struct JxlApi {
    SharedLibrary lib{"libjxl.so.0.7"};
    // Threads are optional: without the runner library a picture decodes on one.
    SharedLibrary threads{"libjxl_threads.so.0.7"};
    decltype(&JxlDecoderCreate) create = nullptr;
    decltype(&JxlDecoderDestroy) destroy = nullptr;
    decltype(&JxlDecoderSubscribeEvents) subscribe = nullptr;
    decltype(&JxlDecoderSetInput) setInput = nullptr;
    decltype(&JxlDecoderCloseInput) closeInput = nullptr;
    decltype(&JxlDecoderProcessInput) process = nullptr;
    decltype(&JxlDecoderGetBasicInfo) basicInfo = nullptr;
    decltype(&JxlDecoderGetColorAsEncodedProfile) encodedProfile = nullptr;
    decltype(&JxlDecoderGetICCProfileSize) iccSize = nullptr;
    decltype(&JxlDecoderGetColorAsICCProfile) icc = nullptr;
    decltype(&JxlDecoderImageOutBufferSize) outSize = nullptr;
    decltype(&JxlDecoderSetImageOutBuffer) setOut = nullptr;
    decltype(&JxlDecoderSetParallelRunner) setRunner = nullptr;
    decltype(&JxlDecoderGetFrameHeader) frameHeader = nullptr;
    decltype(&JxlDecoderRewind) rewind = nullptr;
    decltype(&JxlResizableParallelRunnerCreate) runnerCreate = nullptr;
    decltype(&JxlResizableParallelRunnerDestroy) runnerDestroy = nullptr;
    decltype(&JxlResizableParallelRunnerSetThreads) runnerThreads = nullptr;
    decltype(&JxlResizableParallelRunner) runner = nullptr;
    bool usable = false;
    bool threaded = false;

    JxlApi()
    {
        lib.resolve(create, "JxlDecoderCreate");
        lib.resolve(destroy, "JxlDecoderDestroy");
        lib.resolve(subscribe, "JxlDecoderSubscribeEvents");
        lib.resolve(setInput, "JxlDecoderSetInput");
        lib.resolve(closeInput, "JxlDecoderCloseInput");
        lib.resolve(process, "JxlDecoderProcessInput");
        lib.resolve(basicInfo, "JxlDecoderGetBasicInfo");
        lib.resolve(encodedProfile, "JxlDecoderGetColorAsEncodedProfile");
        lib.resolve(iccSize, "JxlDecoderGetICCProfileSize");
        lib.resolve(icc, "JxlDecoderGetColorAsICCProfile");
        lib.resolve(outSize, "JxlDecoderImageOutBufferSize");
        lib.resolve(setOut, "JxlDecoderSetImageOutBuffer");
        lib.resolve(setRunner, "JxlDecoderSetParallelRunner");
        lib.resolve(frameHeader, "JxlDecoderGetFrameHeader");
        lib.resolve(rewind, "JxlDecoderRewind");
        usable = lib.complete();
        if (threads.isLoaded()) {
            threads.resolve(runnerCreate, "JxlResizableParallelRunnerCreate");
            threads.resolve(runnerDestroy, "JxlResizableParallelRunnerDestroy");
            threads.resolve(runnerThreads, "JxlResizableParallelRunnerSetThreads");
            threads.resolve(runner, "JxlResizableParallelRunner");
            threaded = threads.complete();
        }
    }
};

// Built on the first call, once even when several threads arrive together, and read-only
// afterwards.
const JxlApi& api()
{
    static const JxlApi instance;
    return instance;
}

// H.273 codes of the coded colour description; JPEG XL uses the same numbers
// for the transfer curves and BT.2100 primaries, and names Display P3 "P3"
// with a D65 white point.
// The library copies these fields from the file without checking them against
// its enums, so they are read as plain numbers: a value outside the enum is
// an unknown description, not undefined behaviour.
template <typename Enum> int codeOf(const Enum& field)
{
    std::underlying_type_t<Enum> raw;
    std::memcpy(&raw, &field, sizeof raw);
    return int(raw);
}

// Sets the transfer and primaries codes and leaves the ICC profile to the caller. P3 primaries
// with a D65 white point give 12, with another white point 11; primaries outside the three cases,
// custom ones included, give 2, which H.273 calls unspecified.
void describe(const JxlColorEncoding& c, ColourDescription& colour)
{
    colour.transfer = codeOf(c.transfer_function);
    switch (codeOf(c.primaries)) {
    case JXL_PRIMARIES_SRGB:
        colour.primaries = 1;
        break;
    case JXL_PRIMARIES_2100:
        colour.primaries = 9;
        break;
    case JXL_PRIMARIES_P3:
        colour.primaries = codeOf(c.white_point) == JXL_WHITE_POINT_D65 ? 12 : 11;
        break;
    default:
        colour.primaries = 2;
        break;
    }
}

} // namespace

DecodeResult decodeJxl(QByteArrayView bytes, const QSize& requested, qint64 maxPixels)
{
    const JxlApi& a = api();
    if (!a.usable)
        return missingLibrary("JPEG XL", "libjxl0.7");
    std::unique_ptr<JxlDecoder, decltype(a.destroy)> decoder(a.create(nullptr), a.destroy);
    if (!decoder)
        return outOfMemory();
    JxlDecoder* d = decoder.get();
    // Without the thread library the deleter is a null pointer; unique_ptr does not call it while
    // it holds nothing.
    std::unique_ptr<void, decltype(a.runnerDestroy)> runner(nullptr, a.runnerDestroy);
    if (a.threaded) {
        runner.reset(a.runnerCreate(nullptr));
        if (runner && a.setRunner(d, a.runner, runner.get()) != JXL_DEC_SUCCESS)
            runner.reset();
    }
    if (a.subscribe(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
        return damaged();
    // The decoder keeps this pointer and does not copy the input, so bytes must stay valid until
    // the loop ends.
    if (a.setInput(d, reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())) != JXL_DEC_SUCCESS)
        return damaged();
    a.closeInput(d);

    JxlBasicInfo info{};
    // Four channels and no row alignment give rows of 4 or 8 bytes a pixel, which match QImage's
    // rows without padding.
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    ColourDescription colour;
    QImage pixels;
    while (true) {
        const JxlDecoderStatus status = a.process(d);
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            if (a.basicInfo(d, &info) != JXL_DEC_SUCCESS)
                return damaged();
            const qint64 w = info.xsize, h = info.ysize;
            // Checked before the division below and before the casts to int: the library's sizes
            // are unsigned 32-bit, QImage takes int.
            if (w <= 0 || h <= 0 || w > 0x7fffffff || h > 0x7fffffff)
                return damaged();
            // The same as w * h > maxPixels: with a limit of 100 and h = 30 the quotient is 3, so
            // a width of 3 (90 pixels) passes and 4 (120) is refused.
            if (w > maxPixels / h)
                return tooLarge();
            if (runner)
                a.runnerThreads(runner.get(), size_t(std::clamp(QThread::idealThreadCount(), 1, 4)));
            const bool deep = info.bits_per_sample > 8;
            format.data_type = deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
            pixels = QImage(int(w), int(h), deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
            if (pixels.isNull())
                return outOfMemory();
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            JxlColorEncoding encoding{};
            // Fails when the colours are described by an ICC profile alone; colour then keeps its
            // initial codes, and the profile fetched below describes the picture.
            if (a.encodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) == JXL_DEC_SUCCESS)
                describe(encoding, colour);
            // The profile is what Qt converts from, except for HDR curves it cannot read.
            size_t size = 0;
            if (!colour.isHdr() && a.iccSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS &&
                size > 0 && size < (64u << 20)) {
                colour.icc.resize(qsizetype(size));
                // A failed copy could leave part of a profile, so it is cleared. A profile of 64
                // MiB or more is skipped, and the picture still decodes.
                if (a.icc(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, reinterpret_cast<uint8_t*>(colour.icc.data()),
                          size) != JXL_DEC_SUCCESS)
                    colour.icc.clear();
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t needed = 0;
            // pixels is null if no basic info came first. The sizes must agree exactly, as the
            // library writes straight into the image: 3 by 2 pixels at 8 bits need 2 rows of 12
            // bytes, 24 in all.
            if (pixels.isNull() || a.outSize(d, &format, &needed) != JXL_DEC_SUCCESS ||
                needed != size_t(pixels.sizeInBytes()))
                return damaged();
            if (a.setOut(d, &format, pixels.bits(), needed) != JXL_DEC_SUCCESS)
                return damaged();
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; later frames of an animation are not shown.
            if (!info.alpha_bits && pixels.format() == QImage::Format_RGBA8888)
                pixels.reinterpretAsFormat(QImage::Format_RGBX8888);
            return finishPicture(std::move(pixels), colour, requested);
        // The decoder already has all the bytes, so a wish for more means that the file ends
        // early.
        case JXL_DEC_NEED_MORE_INPUT:
            return incomplete();
        // Success at this point means that the stream ended without a full image, so it counts as
        // damaged like an error.
        case JXL_DEC_SUCCESS:
        case JXL_DEC_ERROR:
        default:
            return damaged();
        }
    }
}

// What must outlive a single call to next(): the decoder stops after each frame and goes on from
// there at the next call.
struct JxlFrames::State {
    QByteArray bytes; // the decoder reads them where they are
    std::unique_ptr<JxlDecoder, decltype(&JxlDecoderDestroy)> decoder{nullptr, nullptr};
    std::unique_ptr<void, decltype(&JxlResizableParallelRunnerDestroy)> runner{nullptr, nullptr};
    JxlBasicInfo info{};
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    ColourDescription colour;
    int delayMs = 0; // the frame being decoded

    // From the file's start: every event the frames need.
    bool start(JxlDecoderStatus events)
    {
        const JxlApi& a = api();
        // The rewind comes first because libjxl takes a new set of events only before decoding has
        // begun. It keeps the parallel runner, so just the events and the input are given again.
        a.rewind(decoder.get());
        if (a.subscribe(decoder.get(), events) != JXL_DEC_SUCCESS ||
            a.setInput(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())) !=
                JXL_DEC_SUCCESS)
            return false;
        a.closeInput(decoder.get());
        return true;
    }
    // The milliseconds of a frame header's ticks.
    int millisecondsOf(const JxlFrameHeader& header) const
    {
        // A rate of 30000/1001 ticks a second makes one tick 33.37 ms, which gives 33. A zero
        // numerator or denominator gives 0, and the upper bound is one hour, which also keeps the
        // cast to int in range.
        const double tps = info.animation.tps_denominator
                               ? double(info.animation.tps_numerator) / info.animation.tps_denominator
                               : 0.0;
        return tps > 0 ? int(std::clamp(header.duration * 1000.0 / tps + 0.5, 0.0, 3'600'000.0)) : 0;
    }
};

JxlFrames::JxlFrames() = default;
JxlFrames::~JxlFrames() = default;

// Runs in two passes over one decoder: headers alone to count the frames, then a rewind that
// leaves it before the first frame for next().
std::unique_ptr<JxlFrames> JxlFrames::open(const QByteArray& bytes, qint64 maxPixels)
{
    const JxlApi& a = api();
    if (!a.usable)
        return nullptr;
    // The constructor is private, so std::make_unique cannot call it.
    auto frames = std::unique_ptr<JxlFrames>(new JxlFrames);
    frames->state_ = std::make_unique<State>();
    State& s = *frames->state_;
    s.bytes = bytes;
    // Assigning pointer and deleter together matters: State starts with null deleters, and reset()
    // would keep them.
    s.decoder = {a.create(nullptr), a.destroy};
    if (!s.decoder)
        return nullptr;
    if (a.threaded) {
        s.runner = {a.runnerCreate(nullptr), a.runnerDestroy};
        if (s.runner && a.setRunner(s.decoder.get(), a.runner, s.runner.get()) != JXL_DEC_SUCCESS)
            s.runner.reset();
    }
    // A first pass over the frames' headers alone counts them.
    if (!s.start(JxlDecoderStatus(JXL_DEC_BASIC_INFO | JXL_DEC_FRAME)))
        return nullptr;
    int count = 0;
    for (bool done = false; !done;) {
        switch (a.process(s.decoder.get())) {
        case JXL_DEC_BASIC_INFO: {
            if (a.basicInfo(s.decoder.get(), &s.info) != JXL_DEC_SUCCESS || !s.info.have_animation)
                return nullptr;
            const qint64 w = s.info.xsize, h = s.info.ysize;
            if (w <= 0 || h <= 0 || w > 0x7fffffff || h > 0x7fffffff || w > maxPixels / h)
                return nullptr;
            break;
        }
        case JXL_DEC_FRAME:
            ++count;
            break;
        case JXL_DEC_SUCCESS:
            done = true;
            break;
        default:
            return nullptr; // damaged or cut short: shown as its first frame
        }
    }
    if (count < 2 || !frames->rewind())
        return nullptr;
    if (s.runner)
        a.runnerThreads(s.runner.get(), size_t(std::clamp(QThread::idealThreadCount(), 1, 4)));
    frames->count_ = count;
    // num_loops is unsigned 32-bit, so it is capped at 1048576 before the cast to int; 0 stays 0
    // and means for ever.
    frames->plays_ = int(std::min<uint32_t>(s.info.animation.num_loops, 1u << 20));
    // The decoder applies the orientation, and its basic information gives
    // the size as shown (the still path, tested with a turned file, relies
    // on the same).
    frames->size_ = QSize(int(s.info.xsize), int(s.info.ysize));
    return frames;
}

// Basic info is left out because State keeps it from the first pass; the colour event comes again
// and sets the description anew.
bool JxlFrames::rewind()
{
    return state_->start(JxlDecoderStatus(JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE));
}

// One call runs from a frame's header event through its buffer request to its full image. frame
// and delayMs are written last, so a call that returns false leaves them as they were.
bool JxlFrames::next(QImage& frame, int& delayMs)
{
    const JxlApi& a = api();
    State& s = *state_;
    JxlDecoder* d = s.decoder.get();
    const bool deep = s.info.bits_per_sample > 8;
    s.format.data_type = deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
    QImage pixels;
    while (true) {
        switch (a.process(d)) {
        // Comes before the first frame after a rewind, not with each frame, so the description is
        // kept in State for later calls.
        case JXL_DEC_COLOR_ENCODING: {
            JxlColorEncoding encoding{};
            if (a.encodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) == JXL_DEC_SUCCESS)
                describe(encoding, s.colour);
            size_t size = 0;
            if (!s.colour.isHdr() && a.iccSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) == JXL_DEC_SUCCESS &&
                size > 0 && size < (64u << 20)) {
                s.colour.icc.resize(qsizetype(size));
                if (a.icc(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, reinterpret_cast<uint8_t*>(s.colour.icc.data()),
                          size) != JXL_DEC_SUCCESS)
                    s.colour.icc.clear();
            }
            break;
        }
        // The header comes before the pixels, so the time is kept until the full image is ready.
        case JXL_DEC_FRAME: {
            JxlFrameHeader header{};
            if (a.frameHeader(d, &header) != JXL_DEC_SUCCESS)
                return false;
            s.delayMs = s.millisecondsOf(header);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // Frames come composed on the canvas (the library coalesces them).
            pixels = QImage(size_, deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
            size_t needed = 0;
            if (pixels.isNull() || a.outSize(d, &s.format, &needed) != JXL_DEC_SUCCESS ||
                needed != size_t(pixels.sizeInBytes()) ||
                a.setOut(d, &s.format, pixels.bits(), needed) != JXL_DEC_SUCCESS)
                return false;
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            if (pixels.isNull())
                return false;
            if (!s.info.alpha_bits && pixels.format() == QImage::Format_RGBA8888)
                pixels.reinterpretAsFormat(QImage::Format_RGBX8888);
            const DecodeResult r = finishPicture(std::move(pixels), s.colour, QSize());
            if (isError(r))
                return false;
            frame = pictureOf(r).image();
            delayMs = s.delayMs;
            return true;
        }
        default:
            return false; // the end, damage, or a file cut short
        }
    }
}

} // namespace mf::formats
