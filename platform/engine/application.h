#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Process-wide facts: command line, quit, frame rate, folders.
class Application {
public:
    static void SetCommandLine(int argc, char** argv);
    static void SetCommandLine(std::vector<std::string> args);  // args[0] is the program
    static const std::vector<std::string>& GetCommandLineArgs();
    // Whether the switch (e.g. "-doruvida") appears, compared exactly.
    static bool HasArg(std::string_view flag);
    // The word after the switch ("-zone" "rizador"); nullopt when the switch is missing
    // or last.
    static std::optional<std::string> ArgValue(std::string_view flag);

    // Asks the frame loop to end after the current frame.
    static void Quit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();
    // SIGINT and SIGTERM then request a quit (exit code 0); the loop logs the signal.
    static void InstallSignalHandlers();
    // The signal that asked to quit, 0 when none.
    static int quitSignal();

    // Frames per second that FrameLoop::Run paces to; 0 or less means 60.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);

    // The process's working data folder ("-dataPath"; default the working folder).
    static const std::string& dataPath();
    static void SetDataPath(std::string path);
    // The installed content (scenes, templates, tables): env GAME_DATA_DIR, else the folder
    // the install places beside the program (bin/../share/game/data).
    static std::string contentPath();
    static void SetContentPath(std::string path);  // tests; "" = back to the default
};
