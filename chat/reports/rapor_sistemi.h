#pragma once
// The general report form: account, character, nation, class, position and level filled in
// by the panel, a title and a text typed by the player, posted to the web API with the
// player's signed web identity. The confirmation shows, and the typed texts clear, only once
// the post went through.
//
// Children by name: texts "hesapAdi", "karakterAdi", "ulus", "sinif", "konum", "seviye";
// input fields "baslik", "rapor"; the confirmation panel "gonderildi"; the button "send".
#include <string>

#include "platform/engine/scene_object.h"

class InputField;
class Player;
class UIText;

class RaporSistemi : public Component {
public:
    Player* player = nullptr;
    std::string hesapAdi, karakterAdi, ulus, sinif, konum, seviye;
    Handle<InputField> baslik, rapor;
    Handle<SceneObject> gonderildi;
    bool uploading = false;

    void Start() override;
    void RaporGonder();
    void Upload(const std::string& title, const std::string& text);

    static std::string NationText(int32_t nation);
    // x + "," + y (height) in the default float text form.
    static std::string Position(float x, float y);
};

void RegisterReportComponents();
