#pragma once
// The support-ticket panel: the account's tickets on this server, one ticket's messages, a reply
// and a new ticket, each one web request with the player's signed web identity. A typed reply or
// ticket clears only once the web API took it; a record with an unknown sender kind or too few
// fields is skipped and the rest still shows.
//
// Children by name: "ticketListTransform" (the list) with the row template "ticketNameGO";
// "TicketShow" (the ticket view) with "BiletBasligi" (text), "Area" (the message area),
// "MessageListTransform" (the messages) and the row templates "MessageFromGMGO" and
// "MessageFromPlayerGO", "messageArea" (input) and "SendButton"; "Hata" (error box) with
// "hataText"; "yeniBiletGO" (new-ticket panel) with "newBaslik" and "newMessageArea" (inputs)
// and the button "CreateButton".
// A list row (TicketTicketName) has the children "TicketName", "TicketDate", "TicketStatus"
// (texts), "TicketStatusIMG" and "Seperator" (images); a message row (TicketMessage) the texts
// "TicketText", "TicketDate", "TicketFrom".
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Image;
class InputField;
class Player;
class TicketManager;
class UIText;

class TicketTicketName : public Component {
public:
    std::string TicketNameFull, ticketID;
    bool isClosed = false;
    Handle<TicketManager> ticketManager;

    void Start() override;
    void OpenTicket();
    void SetText(const char* child, const std::string& text);
    Image* Seperator();
};

class TicketMessage : public Component {
public:
    std::string TicketText, TicketDate, TicketFrom;
    void Show();
};

class TicketManager : public Component {
public:
    Player* myPlayer = nullptr;
    Color TicketStatusFromGM{0, 0.6f, 0, 1}, TicketStatusFromPlayer{1, 0.6f, 0, 1}, TicketStatusClosed{0.5f, 0.5f, 0.5f, 1};
    std::string selectedTicketID;
    // Heights of the message area: the whole area (closed ticket) and with the reply input.
    float full = 600, normal = 480;
    std::string hataText;

    void Start() override;
    void OnEnable() override;

    void GetTicketList();
    void ShowTicket(const std::string& ticketID, bool isClosed);
    void SendMessageToTicket();
    void CreateNewTicket();

    // The list rows and message rows shown now.
    std::vector<TicketTicketName*> Rows();
    std::vector<TicketMessage*> MessageRows();
    InputField* Input(const char* name);

    // The channel name's capital letters A to Z.
    static std::string ServerName();
    // A title as the list shows it: up to 30 characters whole, else 29 and "...".
    static std::string ShortTitle(const std::string& title);

private:
    void GetTicketListFromWeb();
    void ShowTicketFromWeb(const std::string& ticketID, bool isClosed);
    void ShowHata(const std::string& key);
    SceneObject* Find(const char* name);
    bool started_ = false;
};
