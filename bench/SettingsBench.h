#pragma once

namespace bench
{
/** The first argument that turns quarel-bench into one of the settings section's writer processes. */
inline constexpr const char* settingsWriterMode = "--settings-writer";

/** quarel-bench --settings-writer <folder> <key prefix> <count>: adds count favourites back to back, then
    waits until they are on disk. Exits 0 when they are. */
int settingsWriterMain (int argc, char** argv);

/** Several writer processes changing one settings folder back to back while this process's message thread
    changes and reads settings too: the longest wait of a message-thread call, and every entry kept. */
void settingsRows();
}
