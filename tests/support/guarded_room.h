#pragma once

// Room for bytes between two pages that cannot be touched, for tests of code
// that must read no byte outside its input and write none outside its room:
// a step past either end ends the test with SIGSEGV.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

struct GuardedRoom {
    // Maps at least bytes of room, a whole number of pages; begin stays
    // nullptr when the system refuses.
    explicit GuardedRoom(std::size_t bytes)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t inner = (bytes + page - 1) / page * page;
        void* at = mmap(nullptr, inner + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            return;
        map = static_cast<char*>(at);
        map_size = inner + 2 * page;
        if (mprotect(map + page, inner, PROT_READ | PROT_WRITE) != 0)
            return;
        begin = map + page;
        end = begin + inner;
    }
    ~GuardedRoom()
    {
        if (map != nullptr)
            (void)munmap(map, map_size);
    }
    GuardedRoom(const GuardedRoom&) = delete;
    GuardedRoom& operator=(const GuardedRoom&) = delete;

    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(end - begin); }

    char* begin = nullptr;
    char* end = nullptr;
    char* map = nullptr;  // the whole mapping, guards included
    std::size_t map_size = 0;
};
