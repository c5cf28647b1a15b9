/*
 * Converts a window position to and from its settings record, whose fields carry no names, so the
 * reader and the writer must change together.
 */
#include "shell/ShellSettings.h"

#include "platform/ByteIO.h"

namespace pondrel {

std::optional<WindowPosition> readSetting(const ProfileFile& settings, const WindowPositionSetting& setting)
{
    // Two 32-bit integers, 2 x 4 = 8 bytes: the size must match what writeSetting stores.
    const auto bytes = settings.getStruct(std::string(setting.section), std::string(setting.key), 8);
    if (!bytes)
        return setting.defaultValue;
    ByteReader record(*bytes);
    const int left = record.i32();
    const int top = record.i32();
    return WindowPosition{left, top};
}

bool writeSetting(ProfileFile& settings, const WindowPositionSetting& setting, WindowPosition position)
{
    ByteWriter record;
    record.i32(position.left);
    record.i32(position.top);
    return settings.writeStruct(std::string(setting.section), std::string(setting.key), record.bytes());
}

}  // namespace pondrel
