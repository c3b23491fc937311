#include "picture/FileMapping.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The mapped ranges the bus-error handler answers for. A signal handler may not take locks,
// so the table is fixed and each slot is claimed and read with atomics.
struct Range {
    std::atomic<std::uintptr_t> Begin{0};
    std::atomic<std::uintptr_t> End{0};
};
constexpr int RangeSlots = 64;
Range ranges[RangeSlots];
std::atomic<bool> slotTaken[RangeSlots];

std::uintptr_t pageSize = 4096;
struct sigaction previousHandler {};
std::once_flag handlerInstalled;

// Chunks read ahead between progress reports.
constexpr std::size_t ReadAheadChunk = std::size_t(2) << 20;

void OnBusError(int signal, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (const Range &range : ranges) {
        const std::uintptr_t begin = range.Begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= range.End.load(std::memory_order_acquire))
            continue;
        // A page past the file's new end: a page of zeros takes its place and the read goes on.
        void *page = reinterpret_cast<void *>(address & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0) != MAP_FAILED)
            return;
        break;
    }
    // Not one of ours: what would have happened without us.
    if (previousHandler.sa_flags & SA_SIGINFO) {
        previousHandler.sa_sigaction(signal, info, context);
    } else if (previousHandler.sa_handler != SIG_DFL && previousHandler.sa_handler != SIG_IGN) {
        previousHandler.sa_handler(signal);
    } else {
        ::signal(SIGBUS, SIG_DFL);
        ::raise(SIGBUS);
    }
}

void InstallHandler()
{
    pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousHandler);
}

int ClaimSlot(std::uintptr_t begin, std::uintptr_t end)
{
    for (int slot = 0; slot < RangeSlots; ++slot) {
        bool expected = false;
        if (slotTaken[slot].compare_exchange_strong(expected, true)) {
            ranges[slot].End.store(end, std::memory_order_release);
            ranges[slot].Begin.store(begin, std::memory_order_release);
            return slot;
        }
    }
    return -1;
}

} // namespace

std::unique_ptr<FileMapping> FileMapping::Map(int descriptor, std::uint64_t offset,
                                              std::size_t length,
                                              const std::function<void(double)> &progress)
{
    std::call_once(handlerInstalled, InstallHandler);
    if (length == 0)
        return nullptr;
    const std::uint64_t start = offset / pageSize * pageSize;
    const std::size_t lead = std::size_t(offset - start);
    const std::size_t mappedLength = lead + length;
    void *base = ::mmap(nullptr, mappedLength, PROT_READ | PROT_WRITE, MAP_PRIVATE, descriptor,
                        off_t(start));
    if (base == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(base);
    const int slot = ClaimSlot(begin, begin + mappedLength);
    if (slot < 0) {
        ::munmap(base, mappedLength);
        return nullptr;
    }
    std::unique_ptr<FileMapping> mapping(new FileMapping(
        base, mappedLength, static_cast<const std::uint8_t *>(base) + lead, length, slot));

    // Read the pages in now, so the picture is ready to paint when the Open ends, and a file
    // that must come from disk shows its progress.
    for (std::size_t done = 0; done < mappedLength;) {
        const std::size_t chunk = std::min(ReadAheadChunk, mappedLength - done);
        ::madvise(static_cast<char *>(base) + done, chunk, MADV_POPULATE_READ);
        done += chunk;
        if (progress && done < mappedLength)
            progress(double(done) / double(mappedLength));
    }
    return mapping;
}

FileMapping::FileMapping(void *base, std::size_t mappedLength, const std::uint8_t *data,
                         std::size_t length, int slot)
    : base_(base)
    , mappedLength_(mappedLength)
    , data_(data)
    , length_(length)
    , slot_(slot)
{
}

FileMapping::~FileMapping()
{
    ranges[slot_].Begin.store(0, std::memory_order_release);
    ranges[slot_].End.store(0, std::memory_order_release);
    ::munmap(base_, mappedLength_);
    slotTaken[slot_].store(false, std::memory_order_release);
}
