#pragma once
// The launcher's news, notice pictures, notice text and update notes of the web service stand-in,
// read on every call from the folder "launcher" of its data folder (copied from the shipped
// content on first start), so that an operator's edit shows at the launcher's next look.
#include <filesystem>

namespace WebStandIn {

struct Call;
struct Answer;

class NewsDesk {
public:
    explicit NewsDesk(std::filesystem::path folder);
    // Answers the desk's paths into `out`; false for any other path.
    bool Handle(const Call& c, Answer& out);

    // More pictures than this are not announced.
    static constexpr int kMaxPictures = 20;

private:
    std::filesystem::path folder_;
};

}  // namespace WebStandIn
