/*
 * Collects facts about the machine from sysfs, procfs, the udev database, DMI tables and the CPUID
 * instruction. Most reads go through systemPath, so one environment variable can point them at
 * another root, and then through readFileText or readValue. Data that cannot be read comes back as
 * an empty string, an empty list, a zero or false, not as an exception. ensureSystemRegistryValues
 * builds on these readers and copies some results into the registry where no value exists yet.
 * toolPath and runCommand stand apart: one finds a program beside the application, the other runs
 * a program and captures its output.
 */
#include "platform/hardware-info.h"

#include "platform/registry.h"
#include "platform/state-root.h"
#include "store-file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// POSIX leaves this declaration to the program. runCommand passes it on, so a child gets this
// process's environment.
extern char **environ;

namespace platform::hardware {

namespace {

// A missing file and an empty one look the same to callers. Reading to end of stream matters
// because procfs and sysfs do not report a usable file size, and binary mode suits the DMI and
// SCSI pages, which hold NUL bytes.
std::string readFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks has no first character to keep; without this return, substr would
    // get npos as its start and throw.
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// One value file of sysfs: its content without surrounding white space.
std::string readValue(const std::string &path) { return trimmed(readFileText(systemPath(path))); }

// A directory that cannot be opened gives an empty list.
std::vector<std::string> directoryEntries(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes results repeatable. The order is by character,
    // which puts cpu10 before cpu2; callers that need numeric order sort again.
    std::sort(names.begin(), names.end());
    return names;
}

// stat follows symbolic links, which matters in sysfs, where class entries are usually links to
// the device directories.
bool isDirectory(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isExecutableFile(const std::string &path)
{
    struct stat info {};
    // The regular-file test is needed because X_OK also succeeds on a directory, where it means
    // permission to search.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string upper(std::string text)
{
    // toupper is undefined for negative values, so a char above 0x7F must pass through unsigned
    // char first.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Base 16 accepts an optional 0x, so sysfs text "0x10de" and a bare "1a" both work. Text without
// hex digits gives 0.
unsigned parseHex(const std::string &text)
{
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16));
}

// "key<blanks>: value" lines of /proc/cpuinfo, one map per processor.
std::vector<std::map<std::string, std::string>> cpuinfoRecords()
{
    // The last element is the record being filled, so back() is valid from the first line on.
    std::vector<std::map<std::string, std::string>> records(1);
    std::istringstream lines(readFileText(systemPath("/proc/cpuinfo")));
    std::string line;
    while (std::getline(lines, line)) {
        if (trimmed(line).empty()) {
            // A new record starts only after a filled one, so several blank lines in a row make no
            // empty records.
            if (!records.back().empty())
                records.emplace_back();
            continue;
        }
        // The first colon splits the line, so a value may itself contain colons. A key repeated
        // within one record keeps its last value.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        records.back()[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
    // A blank line at the end of the file leaves an unfilled record behind. Dropping it also means
    // that a missing file gives an empty list.
    if (records.back().empty())
        records.pop_back();
    return records;
}

// "/opt/game/run" gives "/opt/game". A path without a slash, or with its only slash in front,
// gives an empty string, which toolPath skips.
std::string hostDir(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

// The root is put in front as plain text, so path must start with a slash: root "/tmp/hw" and
// "/proc/cpuinfo" give "/tmp/hw/proc/cpuinfo". Apply it once per path, or the root appears twice.
// An empty variable counts as unset.
std::string systemPath(const std::string &path)
{
    const char *root = std::getenv("KESTRUN_HWROOT");
    if (root && *root)
        return std::string(root) + path;
    return path;
}

std::string toolPath(const std::string &name)
{
    // A slash would let the name lead out of the two directories searched below, so just a bare
    // file name is accepted.
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    // The application directory is tried first, and the first executable match wins.
    for (const std::string &dir : {applicationDir(), hostDir(applicationFilePath())}) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// Returns standard output and standard error mixed in one string. The exit status is not reported,
// and a command that could not start looks like one that printed nothing. After a timeout the
// result is whatever had arrived by then.
std::string runCommand(const std::vector<std::string> &argv, int timeoutMs)
{
    // posix_spawn does not search PATH, so the program must be given by absolute path.
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/')
        return {};

    int fds[2];
    // Close-on-exec keeps both original pipe ends out of the child. The copies that dup2 makes
    // below do not carry the flag, so its output streams stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};

    // These pointers refer to the strings in argv, which outlive the spawn call. The list must end
    // with a null pointer.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that tries to read input gets end of file at once instead of waiting on the caller's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args.front(), &actions, nullptr, args.data(), environ);
    // The parent must also close its write end after the spawn; otherwise the pipe would keep a
    // writer and read could not report end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return {};
    }

    std::string output;
    // The steady clock is not affected when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool exited = false;
    bool drained = false;
    char buffer[1023];
    // Both conditions are needed: a child may close its output long before it exits, and it may
    // exit while unread data, or a descendant holding the pipe, remains.
    while (!(exited && drained)) {
        struct pollfd poller {fds[0], POLLIN, 0};
        if (!drained) {
            // The wait is cut into slices of 50 ms so that the child's exit and the deadline are
            // checked even when no output comes. The timeout can therefore be overrun by about one
            // slice.
            const int ready = ::poll(&poller, 1, 50);
            if (ready > 0) {
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n > 0)
                    output.append(buffer, static_cast<std::size_t>(n));
                else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                    drained = true;  // every writer has closed its end
            } else if (ready < 0 && errno != EINTR) {
                // After a real poll error no more output is expected, and the loop just waits for
                // the child to exit.
                drained = true;
            }
        } else {
            ::usleep(50 * 1000);
        }
        if (!exited) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            // ECHILD means there is no such child left to wait for, for example because SIGCHLD is
            // ignored, so it counts as exited.
            if (done == pid || (done < 0 && errno == ECHILD))
                exited = true;
        }
        // Tested after reading and reaping, so a command that finishes in this very round is not
        // reported as timed out.
        if (std::chrono::steady_clock::now() >= deadline && !(exited && drained)) {
            detail::logError("command timed out and was ended: " + argv.front());
            // A reaped pid may already belong to another process, so the signal is sent only while
            // the child is unreaped. The blocking waitpid after it keeps a zombie from staying
            // behind.
            if (!exited) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            break;
        }
    }
    ::close(fds[0]);
    return output;
}

// Linux normally lets just root read this file, so an ordinary user gets an empty string. The same
// holds for the UUID below.
std::string boardSerial() { return readValue("/sys/class/dmi/id/board_serial"); }

std::string systemUuid() { return upper(readValue("/sys/class/dmi/id/product_uuid")); }

// Gives one id per processor package, the EDX and EAX values of CPUID leaf 1 in hex. EDX BFEBFBFF
// with EAX 000906EA becomes "BFEBFBFF000906EA". CPUID is asked once, so all packages get the same
// text. Other architectures get an empty list.
std::vector<std::string> processorIds()
{
    std::vector<std::string> ids;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return ids;
    // Sixteen hex digits and the closing NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", edx, eax);
    std::set<std::string> packages;
    for (const std::string &cpu : directoryEntries(systemPath("/sys/devices/system/cpu"))) {
        // The digit test leaves out neighbours such as cpufreq and cpuidle. The set merges equal
        // package ids, so eight logical processors of package 0 count once.
        if (startsWith(cpu, "cpu") && cpu.size() > 3 && std::isdigit(static_cast<unsigned char>(cpu[3])))
            packages.insert(readValue("/sys/devices/system/cpu/" + cpu + "/topology/physical_package_id"));
    }
    // A machine has at least one package, even when sysfs lists no processors.
    const std::size_t count = std::max<std::size_t>(1, packages.size());
    ids.assign(count, text);
#endif
    return ids;
}

// Gives one element per disk in name order. A disk whose serial is not found still adds an empty
// string, so the list's size is the number of disks. Three sources are tried in turn, and the
// first non-empty serial is used.
std::vector<std::string> diskSerials()
{
    static const char *const kNotDisks[] = {"loop", "ram", "zram", "dm-", "sr", "md", "fd", "nbd"};
    std::vector<std::string> serials;
    for (const std::string &name : directoryEntries(systemPath("/sys/block"))) {
        if (std::any_of(std::begin(kNotDisks), std::end(kNotDisks),
                        [&](const char *prefix) { return startsWith(name, prefix); }))
            continue;
        const std::string base = "/sys/block/" + name;
        std::string serial;
        // udev keeps the serial it read from the drive.
        const std::string numbers = readValue(base + "/dev");
        // The dev file holds "major:minor", so "259:0" leads to /run/udev/data/b259:0.
        if (!numbers.empty()) {
            std::istringstream lines(readFileText(systemPath("/run/udev/data/b" + numbers)));
            std::string line;
            while (std::getline(lines, line)) {
                // 18 is the length of the prefix "E:ID_SERIAL_SHORT=".
                if (startsWith(line, "E:ID_SERIAL_SHORT="))
                    serial = trimmed(line.substr(18));
            }
        }
        if (serial.empty())
            serial = readValue(base + "/device/serial");  // NVMe
        if (serial.empty()) {
            // SCSI unit serial number page: 4 header bytes, then the serial.
            const std::string page = readFileText(systemPath(base + "/device/vpd_pg80"));
            // A page with nothing after its header has no serial, and the size test also keeps
            // substr within range.
            if (page.size() > 4)
                serial = trimmed(page.substr(4));
        }
        serials.push_back(serial);
    }
    return serials;
}

// Decodes the SMBIOS type 17 records, one per memory slot, and returns the filled slots. Offsets
// below are those of the record's formatted area.
std::vector<MemoryModule> memoryModules()
{
    std::vector<MemoryModule> modules;
    // The root is already applied here, so the files are read with readFileText directly.
    // readValue would add the root again and trim bytes off binary data.
    const std::string base = systemPath("/sys/firmware/dmi/entries");
    for (const std::string &entry : directoryEntries(base)) {
        // Entry directories are named type-instance, such as 17-0.
        if (!startsWith(entry, "17-"))
            continue;
        const std::string raw = readFileText(base + "/" + entry + "/raw");
        // 0x1B bytes cover the last field read without a further check, the part number index at
        // 0x1A.
        if (raw.size() < 0x1B || static_cast<unsigned char>(raw[0]) != 17)
            continue;
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(raw[at]); };
        // SMBIOS words are little-endian: bytes 00 40 make 0x4000.
        const auto word = [&](std::size_t at) { return unsigned(byte(at)) | (unsigned(byte(at + 1)) << 8); };
        const std::size_t length = byte(1);
        // The declared length comes from the table itself, so it is checked against the bytes
        // really read before it is used as the start of the strings.
        if (length < 0x1B || length > raw.size())
            continue;
        // The strings follow the formatted area, each ended by NUL, numbered from 1.
        std::vector<std::string> strings;
        // An empty string ends the list: "A", NUL, "B", NUL, NUL gives A and B.
        for (std::size_t at = length; at < raw.size() && raw[at] != '\0';) {
            const std::size_t end = raw.find('\0', at);
            strings.push_back(raw.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        const auto text = [&](std::size_t at) {
            // Fields hold a string's number, not its text. 0 means no string, and a number past
            // the end is treated the same way.
            const unsigned index = byte(at);
            return index >= 1 && index <= strings.size() ? strings[index - 1] : std::string();
        };
        const unsigned size = word(0x0C);
        if (size == 0 || size == 0xFFFF)
            continue;  // empty slot or unknown size
        MemoryModule module;
        // 0x7FFF sends the reader to the 32-bit size at 0x1C and must be tested before the plain
        // case. Otherwise bit 15 picks the unit: 0x4000 is 16384 MB, shifted by 20 to 16 GiB,
        // while 0x8200 is 512 KB, shifted by 10 to 524288 bytes. The 64-bit casts keep the shifts
        // from overflowing.
        if (size == 0x7FFF && length >= 0x20)
            module.capacity = (std::uint64_t(word(0x1C)) | (std::uint64_t(word(0x1E)) << 16)) << 20;
        else if (size & 0x8000)
            module.capacity = std::uint64_t(size & 0x7FFF) << 10;
        else
            module.capacity = std::uint64_t(size) << 20;
        module.speed = word(0x15);
        // 0xFFFF means that the speed did not fit in the word and stands in the 32-bit field at
        // 0x54, present only in records of at least 0x58 bytes.
        if (module.speed == 0xFFFF && length >= 0x58)
            module.speed = word(0x54) | (unsigned(word(0x56)) << 16);
        module.manufacturer = text(0x17);
        module.partNumber = text(0x1A);
        modules.push_back(module);
    }
    return modules;
}

// Rewrites the 32 hex digits of machine-id in 8-4-4-4-12 form: 0123456789abcdef0123456789abcdef
// becomes 01234567-89ab-cdef-0123-456789abcdef.
std::string machineGuid()
{
    const std::string id = readValue("/etc/machine-id");
    // Other content, such as the word "uninitialized" that systemd may store there, gives no GUID.
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return {};
    std::string guid;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            guid += '-';
        guid += static_cast<char>(std::tolower(static_cast<unsigned char>(id[i])));
    }
    return guid;
}

// Takes the first non-empty model name. Some architectures print no such key, which gives an empty
// string.
std::string processorName()
{
    for (const auto &record : cpuinfoRecords()) {
        const auto it = record.find("model name");
        if (it != record.end() && !it->second.empty())
            return it->second;
    }
    return {};
}

// Both outputs are written only when true is returned.
bool processorCounts(int *cores, int *logical)
{
    // Core numbers repeat from package to package, so a core is identified by the pair. Two
    // packages with four cores of two threads each give 16 processors but 8 pairs.
    std::set<std::pair<std::string, std::string>> coreIds;
    int cpus = 0;
    for (const std::string &cpu : directoryEntries(systemPath("/sys/devices/system/cpu"))) {
        if (!startsWith(cpu, "cpu") || cpu.size() < 4
            || cpu.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        const std::string topology = "/sys/devices/system/cpu/" + cpu + "/topology/";
        const std::string core = readValue(topology + "core_id");
        // A processor without a core id, such as one that is offline, is not counted.
        if (core.empty())
            continue;
        ++cpus;
        coreIds.emplace(readValue(topology + "physical_package_id"), core);
    }
    if (cpus == 0) {
        // No topology in sysfs: count the processors of /proc/cpuinfo.
        for (const auto &record : cpuinfoRecords()) {
            if (!record.count("processor"))
                continue;
            ++cpus;
            const auto package = record.find("physical id");
            const auto core = record.find("core id");
            // Without a core id the running count stands in, which makes every such processor a
            // core of its own.
            coreIds.emplace(package == record.end() ? "" : package->second,
                            core == record.end() ? std::to_string(cpus) : core->second);
        }
    }
    if (cpus == 0)
        return false;
    *cores = static_cast<int>(coreIds.size());
    *logical = cpus;
    return true;
}

// False means that the class directory is missing, and *out is then left alone. A machine with no
// interfaces gives true and an empty list.
bool networkAdapters(std::vector<NetworkAdapter> *out)
{
    const std::string base = systemPath("/sys/class/net");
    if (!isDirectory(base))
        return false;
    std::vector<NetworkAdapter> adapters;
    for (const std::string &name : directoryEntries(base)) {
        const std::string dir = "/sys/class/net/" + name;
        NetworkAdapter adapter;
        adapter.name = name;
        // atoi gives 0 for an empty string, so an unreadable index or type becomes 0.
        adapter.index = std::atoi(readValue(dir + "/ifindex").c_str());
        const int type = std::atoi(readValue(dir + "/type").c_str());
        adapter.loopback = type == 772;  // ARPHRD_LOOPBACK
        // Wireless interfaces report the Ethernet type as well, so these subdirectories are what
        // tells them apart.
        const bool wireless = isDirectory(systemPath(dir + "/wireless")) || isDirectory(systemPath(dir + "/phy80211"));
        adapter.ethernet = type == 1 && !wireless;  // ARPHRD_ETHER
        // Other states, including the "unknown" that loopback usually reports, count as not up.
        adapter.up = readValue(dir + "/operstate") == "up";
        std::istringstream bytes(readValue(dir + "/address"));
        std::string part;
        while (std::getline(bytes, part, ':')) {
            // One malformed part discards the whole address, so callers do not get a shortened
            // one. "52:54:00:12:34:56" gives six bytes.
            if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                adapter.address.clear();
                break;
            }
            adapter.address.push_back(static_cast<std::uint8_t>(parseHex(part)));
        }
        adapters.push_back(adapter);
    }
    // Being stable, the sort keeps name order among adapters with the same index.
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const NetworkAdapter &a, const NetworkAdapter &b) { return a.index < b.index; });
    *out = adapters;
    return true;
}

bool graphicsAdapters(std::vector<GraphicsAdapter> *out)
{
    if (!isDirectory(systemPath("/sys/class")))
        return false;  // no sysfs: the devices cannot be enumerated
    const std::string base = systemPath("/sys/class/drm");  // absent on a machine without display devices
    // Plain constants: a telemetry worker may still read this while the process ends and
    // its statics are destroyed.
    static constexpr struct
    {
        unsigned id;
        const char *name;
    } kVendors[] = {{0x1002, "AMD"}, {0x10DE, "NVIDIA"}, {0x8086, "Intel"}, {0x1414, "Microsoft"},
                    {0x15AD, "VMware"}, {0x1AF4, "Red Hat"}, {0x1234, "QEMU"}, {0x1A03, "ASPEED"},
                    {0x102B, "Matrox"}};
    std::vector<std::pair<int, GraphicsAdapter>> cards;
    for (const std::string &name : directoryEntries(base)) {
        // card0, card1, ...; connector entries (card0-HDMI-A-1) and render nodes are not cards.
        if (!startsWith(name, "card") || name.size() < 5 || name.find_first_not_of("0123456789", 4) != std::string::npos)
            continue;
        const std::string device = "/sys/class/drm/" + name + "/device/";
        const std::string vendor = readValue(device + "vendor");
        // Devices without a PCI vendor file are left out.
        if (vendor.empty())
            continue;
        GraphicsAdapter adapter;
        adapter.vendorId = parseHex(vendor);
        adapter.deviceId = parseHex(readValue(device + "device"));
        std::string known;
        for (const auto &entry : kVendors) {
            if (entry.id == adapter.vendorId)
                known = std::string(entry.name) + " ";
        }
        // Vendor 0x10DE with device 0x2684 reads "NVIDIA Display Adapter (VEN_10DE DEV_2684)"; an
        // unlisted vendor starts at "Display".
        char ids[48];
        std::snprintf(ids, sizeof ids, "VEN_%04X DEV_%04X", adapter.vendorId, adapter.deviceId);
        adapter.description = known + "Display Adapter (" + ids + ")";
        // amdgpu provides this file. Where it is absent the value is 0, which means unknown rather
        // than no memory.
        adapter.dedicatedVideoMemory = std::strtoull(readValue(device + "mem_info_vram_total").c_str(), nullptr, 10);
        cards.emplace_back(std::atoi(name.c_str() + 4), adapter);
    }
    // Sorted by number, since the directory listing puts card10 before card2.
    std::sort(cards.begin(), cards.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    out->clear();
    for (const auto &card : cards)
        out->push_back(card.second);
    return true;
}

std::string computerName()
{
    // The zeroed buffer and the byte held back keep the name terminated even if gethostname cuts
    // it off.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

bool totalPhysicalMemory(std::uint64_t *bytes)
{
    std::istringstream lines(readFileText(systemPath("/proc/meminfo")));
    std::string line;
    while (std::getline(lines, line)) {
        if (startsWith(line, "MemTotal:")) {
            *bytes = std::strtoull(line.c_str() + 9, nullptr, 10) * 1024;
            return true;
        }
    }
    return false;
}

// Reads the real /proc, not the redirected root, because the answer concerns this running process.
bool processWorkingSet(std::uint64_t *bytes)
{
    std::istringstream lines(readFileText("/proc/self/status"));
    std::string line;
    while (std::getline(lines, line)) {
        if (startsWith(line, "VmRSS:")) {
            *bytes = std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
            return true;
        }
    }
    return false;
}

// Reports fixed values; nothing is read from the machine.
bool osVersionInfo(int *productType, int *suiteMask)
{
    *productType = 1;  // workstation
    *suiteMask = 256;  // single-user terminal services
    return true;
}

// Each value is written only if the 64-bit view has none, so repeated calls keep what is stored.
// Without a valid machine-id, MachineGuid and ProductId are both left unset.
void ensureSystemRegistryValues()
{
    using registry::View;
    const std::string guid = machineGuid();
    const std::string cryptography = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography";
    if (!guid.empty() && !registry::value(cryptography, "MachineGuid", View::Bits64))
        registry::setString(cryptography, "MachineGuid", guid, View::Bits64);

    const std::string currentVersion = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    if (!guid.empty() && !registry::value(currentVersion, "ProductId", View::Bits64)) {
        // A product id of the Windows form, the same for every run on this machine.
        std::uint64_t hash = 1469598103934665603ull;
        // Mixes in one character at a time; the unsigned product wraps modulo 2^64 by definition.
        for (const char c : guid)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char id[32];
        // Takes decimal digits from the low end: a hash of 1234567890123456789 gives
        // 00330-56789-01234-AA789. Changing this or the hash gives a different id wherever none is
        // stored yet.
        std::snprintf(id, sizeof id, "00330-%05u-%05u-AA%03u", unsigned(hash % 100000),
                      unsigned((hash / 100000) % 100000), unsigned((hash / 10000000000ull) % 1000));
        registry::setString(currentVersion, "ProductId", id, View::Bits64);
    }

    const std::string processor = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
    const std::string name = processorName();
    if (!name.empty() && !registry::value(processor, "ProcessorNameString", View::Bits64))
        registry::setString(processor, "ProcessorNameString", name, View::Bits64);
}

} // namespace platform::hardware
