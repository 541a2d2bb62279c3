/*
 * Finds the video capture devices of the system and the picture sizes they offer. Discovery walks
 * the numbered nodes in /dev, asks each one what it can do, drops those that don't capture, and
 * gives the rest an id that is as stable as the system allows. The simulated phone comes last,
 * driven by environment variables alone. Listing the sizes is a separate step on a descriptor the
 * caller has already opened, and its result can go straight to the choice of the largest.
 */
#include "capture-helper/DeviceDiscovery.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisma::capture {

// The start value of -1 lets even a picture of area 0 be chosen, so only an empty list gives
// nothing. The strict comparison keeps the first of equals. Areas are 64-bit: 1920x1080 gives
// 2073600 and beats 1280x720 with 921600.
std::optional<size_t> largestFormat(const std::vector<PictureFormat>& formats) {
    std::optional<size_t> best;
    int64_t bestArea = -1;
    for (size_t i = 0; i < formats.size(); ++i) {
        const int64_t area = int64_t(formats[i].width) * formats[i].height;
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

bool isCaptureNode(uint32_t capabilities, uint32_t deviceCaps) {
    // With V4L2_CAP_DEVICE_CAPS set, the first field covers the whole device and the second just
    // this node. Reading the first would let a camera's metadata node pass as a capture node.
    const uint32_t caps = (capabilities & V4L2_CAP_DEVICE_CAPS) ? deviceCaps : capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING || caps & V4L2_CAP_READWRITE);
}

// A signal can interrupt the call before it finishes; that is no answer from the driver, so it is
// asked again.
static int ioctlRetrying(int fd, unsigned long request, void* argument) {
    int result;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// Both loops count up from 0 until the driver refuses an index, which is how V4L2 marks the end of
// a list. A descriptor that supports neither call therefore gives an empty list.
std::vector<PictureFormat> listFormats(int fd) {
    std::vector<PictureFormat> formats;
    for (uint32_t index = 0;; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (ioctlRetrying(fd, VIDIOC_ENUM_FMT, &description) < 0) break;
        for (uint32_t sizeIndex = 0;; ++sizeIndex) {
            v4l2_frmsizeenum size{};
            size.index = sizeIndex;
            size.pixel_format = description.pixelformat;
            if (ioctlRetrying(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                formats.push_back(
                    {description.pixelformat, int(size.discrete.width), int(size.discrete.height)});
            } else {
                // A range: its largest size stands for it.
                formats.push_back(
                    {description.pixelformat, int(size.stepwise.max_width), int(size.stepwise.max_height)});
                // A range is described by a single entry, so there is no further index to ask for.
                break;
            }
        }
    }
    return formats;
}

static std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Follows all links to the real path; empty when the path does not resolve.
static std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return {};
    return resolved;
}

// The name of the first link in folder that leads to node.
static std::string linkNameFor(const std::string& folder, const std::string& node) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir promises no order. Sorting makes the same link win each time when several lead to
    // one node, which keeps the device's id stable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (canonical(folder + "/" + name) == node) return name;
    }
    return {};
}

static std::vector<std::pair<int, std::string>> videoNodes() {
    std::vector<std::pair<int, std::string>> nodes;
    DIR* dir = ::opendir("/dev");
    if (!dir) return nodes;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // The name must be "video" followed by a number to its end: "video10" gives 10, while
        // "video" and "video1a" are passed over.
        if (std::strncmp(name, "video", 5) != 0 || name[5] == 0) continue;
        char* end = nullptr;
        const long number = std::strtol(name + 5, &end, 10);
        if (*end == 0 && number >= 0) nodes.emplace_back(int(number), std::string("/dev/") + name);
    }
    ::closedir(dir);
    // Pairs compare by number first, so video2 comes before video10; sorting by name would swap
    // them.
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

std::vector<CaptureDevice> discoverDevices() {
    std::vector<CaptureDevice> devices;
    for (const auto& [number, node] : videoNodes()) {
        CaptureDevice device;
        device.kind = CaptureDevice::Kind::Video4Linux;
        device.node = node;
        std::string bus;
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            v4l2_capability caps{};
            const bool queried = ioctlRetrying(fd, VIDIOC_QUERYCAP, &caps) == 0;
            ::close(fd);
            // A node that opens but does not answer, or does not capture, is left out.
            if (!queried || !isCaptureNode(caps.capabilities, caps.device_caps)) continue;
            // The card name is a fixed-size field, so the length is bounded by the field and not
            // by a terminator alone.
            device.name = std::string(reinterpret_cast<const char*>(caps.card),
                                      strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
            bus = std::string(reinterpret_cast<const char*>(caps.bus_info),
                              strnlen(reinterpret_cast<const char*>(caps.bus_info), sizeof caps.bus_info));
        } else if (errno == EACCES || errno == EPERM) {
            // A node we may not open is still shown, so that selecting it can say it can't be recorded.
            // The system lists a device's main capture node with index 0.
            const std::string sys = "/sys/class/video4linux/video" + std::to_string(number);
            // A missing file reads as an empty line, so a node without an index is skipped too.
            if (readFirstLine(sys + "/index") != "0") continue;
            device.name = readFirstLine(sys + "/name");
        } else {
            continue;
        }
        const std::string resolved = canonical(node);
        // The id falls back step by step: by-id link, by-path link, bus, node. A node that could
        // not be opened has no bus text and goes from the links straight to its path.
        std::string id = linkNameFor("/dev/v4l/by-id", resolved);
        if (id.empty()) id = linkNameFor("/dev/v4l/by-path", resolved);
        if (id.empty() && !bus.empty()) id = "v4l2:" + bus;
        if (id.empty()) id = node;
        // Two nodes of one bus (rare) keep apart by their node.
        for (const CaptureDevice& other : devices) {
            // The earlier node keeps the plain id. If video0 already has "v4l2:usb-1", video2
            // becomes "v4l2:usb-1:/dev/video2".
            if (other.id == id) id += ":" + node;
        }
        device.id = id;
        if (device.name.empty()) device.name = node;
        devices.push_back(std::move(device));
    }

    const char* simulatedName = std::getenv(simulatedPhoneVariable);
    if (simulatedName && *simulatedName) {
        const char* plug = std::getenv(simulatedPlugVariable);
        struct stat info {};
        const char* id = std::getenv(simulatedIdVariable);
        // Without a plug path the phone counts as plugged in. Only existence is tested, so a
        // folder at that path serves as well.
        if (!plug || !*plug || ::stat(plug, &info) == 0)
            devices.push_back(
                {CaptureDevice::Kind::Simulated, id && *id ? id : simulatedPhoneId, simulatedName, {}});
    }
    return devices;
}

} // namespace brisma::capture
