#pragma once

// What the machine tells about itself: hardware serials, processor, memory, adapters, the
// computer name, and a way to run the small command-line tools that report some of it.
//
// Linux sources: /sys/class/dmi/id, /sys/firmware/dmi/entries (SMBIOS), /sys/block and the
// udev database, /proc/cpuinfo and /sys/devices/system/cpu, /sys/class/net, /sys/class/drm,
// /proc/meminfo, /proc/self/status, /etc/machine-id. When KESTRUN_HWROOT is set, every one
// of those paths is read below that directory instead (tests describe a machine that way).
// Nothing here throws; what cannot be read is empty (or 0, or false).

#include <cstdint>
#include <string>
#include <vector>

namespace platform::hardware {

// Absolute path of a path of the machine description ("/sys/class/net"), below
// KESTRUN_HWROOT when that is set.
std::string systemPath(const std::string &path);

// Absolute path of a stand-in tool ("wmic") kept beside the programs: the application
// directory first, then the directory of the running executable. Empty when neither holds an
// executable file of that name. Tools are never searched for in PATH or the current directory.
std::string toolPath(const std::string &name);

// Runs argv[0] (an absolute path) with the other elements as its arguments, standard input
// from /dev/null, and returns what it wrote to standard output and standard error together.
// Polls every 50 ms; a program still running after timeoutMs is killed and what it wrote so
// far is returned. Empty when it cannot be started.
std::string runCommand(const std::vector<std::string> &argv, int timeoutMs);

// DMI: the base board's serial number and the product UUID (upper case); empty when the
// firmware tables are absent or not readable.
std::string boardSerial();
std::string systemUuid();

// Processor ids as Windows forms them: the CPUID leaf 1 EDX and EAX words as 16 upper-case
// hex digits, once per physical package. Empty on processors without CPUID.
std::vector<std::string> processorIds();

// Serial numbers of the physical disks (loop, RAM, device-mapper and optical devices are
// not disks), in device-name order; an element is empty for a disk without a known serial.
std::vector<std::string> diskSerials();

struct MemoryModule
{
    std::uint64_t capacity = 0;  // bytes
    std::string manufacturer;
    std::string partNumber;
    unsigned speed = 0;  // MT/s
};
// The installed memory modules from the SMBIOS memory-device records (empty slots skipped).
// Empty when the records are not readable (they usually need root).
std::vector<MemoryModule> memoryModules();

// /etc/machine-id in GUID form (8-4-4-4-12, lower case); empty when absent or malformed.
std::string machineGuid();

// The processor's marketing name ("model name"); empty when unknown.
std::string processorName();
// Physical cores and logical processors; false when the topology is unreadable.
bool processorCounts(int *cores, int *logical);

struct NetworkAdapter
{
    std::string name;
    int index = 0;
    std::vector<std::uint8_t> address;  // hardware address, any length
    bool loopback = false;
    bool ethernet = false;  // an Ethernet-type link that is not wireless
    bool up = false;        // operationally up
};
// Every network interface in index order. False when the list cannot be read.
bool networkAdapters(std::vector<NetworkAdapter> *out);

struct GraphicsAdapter
{
    unsigned vendorId = 0;
    unsigned deviceId = 0;
    std::string description;
    std::uint64_t dedicatedVideoMemory = 0;
    std::uint64_t sharedSystemMemory = 0;
};
// The display adapters in card order (none on a machine without display devices). False
// when the devices cannot be enumerated at all (no sysfs).
bool graphicsAdapters(std::vector<GraphicsAdapter> *out);

// The host name; empty on failure.
std::string computerName();

// Total physical memory and the working set (resident size) of this process, in bytes.
bool totalPhysicalMemory(std::uint64_t *bytes);
bool processWorkingSet(std::uint64_t *bytes);

// The extended version record of the system: product type 1 (workstation) and suite mask
// 256 (single-user terminal services) for a desktop system.
bool osVersionInfo(int *productType, int *suiteMask);

// Puts the machine values that a Windows system keeps in its registry into the registry
// store when they are absent: MachineGuid (from machineGuid()), ProductId (derived from it)
// and the processor's ProcessorNameString. Values already there are left alone.
void ensureSystemRegistryValues();

} // namespace platform::hardware
