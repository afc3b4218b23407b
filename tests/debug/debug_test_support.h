#pragma once

#include "debug/code_image.h"
#include "debug/download_progress.h"
#include "debug/flash_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace qm::debug::test {

// Records what the operation showed; cancels once when the position reaches cancelAt.
class RecordingProgress : public DownloadProgress
{
public:
    void setStatusText(const std::string &text) override { statusTexts.push_back(text); }
    void setRange32(std::int32_t lower, std::int32_t upper) override
    {
        lo = lower;
        hi = upper;
    }
    void setStep(std::int32_t s) override { step = s; }
    std::int32_t setPos(std::int32_t position) override
    {
        const std::int32_t old = position_;
        position_ = position;
        return old;
    }
    std::int32_t pos() const override { return position_; }
    bool checkCancelled() override
    {
        ++polls;
        if (cancelAtPoll >= 0 && polls == cancelAtPoll)
            return true;
        return false;
    }

    std::vector<std::string> statusTexts;
    std::int32_t lo = 0, hi = 0, step = 0, position_ = 0;
    int polls = 0;
    int cancelAtPoll = -1;
};

// The code image's session in the tests: its lines and page loads recorded, each load
// answered with `answer`, cancelled edits counted.
class RecordingImageHost : public CodeImageHost
{
public:
    void output(const std::string &line) override { lines.push_back(line); }
    adapter::AdapterStatus loadPage(std::uint32_t page) override
    {
        loads.push_back(page);
        return answer;
    }
    void editCancelled() override { ++cancelledEdits; }

    std::vector<std::string> lines;
    std::vector<std::uint32_t> loads;
    adapter::AdapterStatus answer = adapter::status::Ok;
    int cancelledEdits = 0;
};

// A session with no windows: no progress display, connects succeed, waits return at once.
class QuietFlashHost : public FlashHost
{
public:
    std::unique_ptr<DownloadProgress> createProgress(const std::string &) override
    {
        return nullptr;
    }
    void buildLine(const std::string &) override { }
    void onTargetFailure(int) override { ++failures; }
    std::uint8_t runState() const override { return state; }
    void setRunState(std::uint8_t s) override { state = s; }
    adapter::AdapterStatus connectTarget() override { return 0; }
    void disconnect() override { }
    void toggleConnect() override { }
    int askHardwareReset() override
    {
        ++resetQuestions;
        return 0;
    }
    void clearPcMark() override { }
    void refreshCodeWindows() override { }
    void waitTicks(std::uint32_t) override { }

    std::uint8_t state = 1; // halted
    int failures = 0;
    int resetQuestions = 0;
};

// One Intel HEX record with its checksum.
inline std::string hexRecord(std::uint8_t type, std::uint16_t address,
                             const std::vector<std::uint8_t> &data)
{
    std::vector<std::uint8_t> body{std::uint8_t(data.size()), std::uint8_t(address >> 8),
                                   std::uint8_t(address), type};
    body.insert(body.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (auto b : body)
        sum = std::uint8_t(sum + b);
    body.push_back(std::uint8_t(-sum));
    static const char digits[] = "0123456789ABCDEF";
    std::string out = ":";
    for (auto b : body) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A DSP word file: `first`, then 1023 lines of `rest`, each ended by `end`.
inline std::string dspWords(const std::string &first, const std::string &rest,
                            const char *end = "\r\n")
{
    std::string text = first + end;
    for (int i = 1; i < 1024; ++i)
        text += rest + end;
    return text;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes an SDCC .ihx gives, as a 128 KB image of 0xFF with a mask of the bytes set.
struct IhxImage
{
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x20000, 0xFF);
    std::vector<bool> set = std::vector<bool>(0x20000, false);
    std::uint16_t sum = 0;
};

// An independent reading of the fixture, so the reader under test is not its own oracle.
inline IhxImage readIhx(const std::string &path)
{
    IhxImage out;
    std::istringstream in(readFile(path));
    std::string line;
    std::uint32_t upper = 0;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line[0] != ':')
            continue;
        auto byte = [&](std::size_t i) {
            return std::uint8_t(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        const std::uint8_t n = byte(0), type = byte(3);
        const std::uint32_t address = upper + (std::uint32_t(byte(1)) << 8 | byte(2));
        if (type == 4)
            upper = std::uint32_t(byte(4) << 8 | byte(5)) << 16;
        if (type != 0)
            continue;
        for (std::uint8_t i = 0; i < n; ++i) {
            if (!out.set[address + i])
                out.sum = std::uint16_t(out.sum + byte(4 + i));
            out.bytes[address + i] = byte(4 + i);
            out.set[address + i] = true;
        }
    }
    return out;
}

} // namespace qm::debug::test
