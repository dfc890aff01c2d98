// wmic <alias> get <property>
//
// Answers the queries the telemetry library makes, in the form wmic writes into a pipe: a
// header line with the property name, one line per instance, every column padded with
// blanks to the width of its longest entry plus two, each line ended by CR CR LF, and one
// empty line at the end.
//
//   baseboard get SerialNumber      the board's serial number (one instance)
//   cpu get ProcessorId             one line per physical processor
//   csproduct get UUID              the product UUID (one instance)
//   diskdrive get SerialNumber      one line per disk, empty for a disk without serial
//   memorychip get Capacity|Manufacturer|PartNumber|Speed
//                                   one line per installed module; nothing at all when the
//                                   memory records cannot be read
//
// A value the machine does not give is an empty line. An unknown query writes an error to
// standard error and fails (wmic's code 44135, of which a parent here sees the low byte).

#include <platform/hardware-info.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string folded(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void printColumn(const std::string &header, const std::vector<std::string> &values)
{
    std::size_t width = header.size();
    for (const std::string &value : values)
        width = std::max(width, value.size());
    width += 2;
    const auto line = [width](const std::string &text) {
        std::string padded = text;
        padded.resize(width, ' ');
        std::fputs(padded.c_str(), stdout);
        std::fputs("\r\r\n", stdout);
    };
    line(header);
    for (const std::string &value : values)
        line(value);
    std::fputs("\r\r\n", stdout);
}

int invalidQuery(const std::string &what)
{
    std::fprintf(stderr, "%s - Invalid query\r\n", what.c_str());
    return 44135;
}

} // namespace

int main(int argc, char **argv)
{
    namespace hw = platform::hardware;
    if (argc != 4 || folded(argv[2]) != "get")
        return invalidQuery(argc > 1 ? argv[1] : "");
    const std::string alias = folded(argv[1]);
    const std::string property = folded(argv[3]);

    if (alias == "baseboard" && property == "serialnumber") {
        printColumn("SerialNumber", {hw::boardSerial()});
    } else if (alias == "cpu" && property == "processorid") {
        printColumn("ProcessorId", hw::processorIds());
    } else if (alias == "csproduct" && property == "uuid") {
        printColumn("UUID", {hw::systemUuid()});
    } else if (alias == "diskdrive" && property == "serialnumber") {
        printColumn("SerialNumber", hw::diskSerials());
    } else if (alias == "memorychip") {
        const std::vector<hw::MemoryModule> modules = hw::memoryModules();
        if (modules.empty())
            return 0;
        std::vector<std::string> values;
        std::string header;
        for (const hw::MemoryModule &module : modules) {
            if (property == "capacity") {
                header = "Capacity";
                values.push_back(std::to_string(module.capacity));
            } else if (property == "manufacturer") {
                header = "Manufacturer";
                values.push_back(module.manufacturer);
            } else if (property == "partnumber") {
                header = "PartNumber";
                values.push_back(module.partNumber);
            } else if (property == "speed") {
                header = "Speed";
                values.push_back(module.speed ? std::to_string(module.speed) : std::string());
            } else {
                return invalidQuery(argv[3]);
            }
        }
        printColumn(header, values);
    } else {
        return invalidQuery(std::string(argv[1]) + " " + argv[3]);
    }
    std::fflush(stdout);
    return 0;
}
