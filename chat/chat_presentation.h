#pragma once
// What the chat shows through the client's HUD and presentation pieces. Those pieces live above
// this library; they implement these faces and the chat finds them in the scene (by tag or by
// type). A piece that is not there yet simply loses what it would have shown.
#include <string>

#include "platform/math/vector.h"

// The log screen, the object tagged "LogScreen".
class ILogScreen {
public:
    virtual ~ILogScreen() = default;
    virtual void addLog(const std::string& text) = 0;
};

// The banner, the object tagged "Notice".
class IBanner {
public:
    virtual ~IBanner() = default;
    virtual void ScrollYap(const std::string& text, bool commander) = 0;
};

// A player's name plate (on or under the player object on a client).
class INameBubble {
public:
    virtual ~INameBubble() = default;
    virtual void MSGGoster(const std::string& text) = 0;
};

// The new-drop panel.
class INewDropPanel {
public:
    virtual ~INewDropPanel() = default;
    virtual void AddNewDrop(const std::string& itemName, const std::string& translatedName) = 0;
};

// The world map's PvP heat marks.
class IWorldMap {
public:
    virtual ~IWorldMap() = default;
    virtual void AddHeatmapToMap(Vector3 worldPoint) = 0;
};

// The on-screen joystick.
class IJoystick {
public:
    virtual ~IJoystick() = default;
    virtual void SetJoystickShown(bool shown) = 0;
};

// The local player's follow camera.
class IFollowCamera {
public:
    virtual ~IFollowCamera() = default;
    virtual void SetFollow(float maxDistance, float distance, float pitchDegrees) = 0;
    virtual void SetGMPCMODE(bool on) = 0;
};
