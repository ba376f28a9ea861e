// Opens every file named in a list (paths separated by NUL bytes, relative to the
// current folder) and closes it again, reading it to its end first with --read. Prints
// nothing; exits with 1 at the first file that cannot be opened or read. The volume
// benchmarks time it: without --read it measures what an open costs on its own (the
// floor of a warm read on a volume that answers every open), with --read a warm read,
// by the same program.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    bool read = false;
    const char* list = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--read") == 0) {
            read = true;
        } else {
            list = argv[i];
        }
    }
    if (list == nullptr) {
        std::fprintf(stderr, "usage: open_files [--read] LIST\n");
        return 2;
    }
    std::ifstream file(list, std::ios::binary);
    const std::string paths((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "open_files: cannot read %s\n", list);
        return 2;
    }
    static char buffer[1 << 16];
    std::size_t start = 0;
    while (start < paths.size()) {
        std::size_t end = paths.find('\0', start);
        if (end == std::string::npos) {
            end = paths.size();
        }
        const std::string path = paths.substr(start, end - start);
        start = end + 1;
        if (path.empty()) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "open_files: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        while (read) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got == 0) {
                break;
            }
            if (got < 0 && errno != EINTR) {
                std::fprintf(stderr, "open_files: %s: %s\n", path.c_str(), std::strerror(errno));
                ::close(fd);
                return 1;
            }
        }
        ::close(fd);
    }
    return 0;
}
