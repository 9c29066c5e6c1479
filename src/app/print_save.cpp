// The --print-save tool: reads a file with the saved game's reader and prints its record.
#include "app/print_save.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/storage/nrbf.h"
#include "save/save_codec.h"
#include "save/save_json.h"

// Reads the whole file into memory, parses it as an NRBF document and turns the root object into
// JSON by way of one of two record decoders. The root's class picks the decoder, and each failure
// ends with one line on err and status 1, before anything is written to out.
int PrintSave(const std::string& path, std::ostream& out, std::ostream& err) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "print-save: cannot open " << path << "\n";
        return 1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        err << "print-save: cannot read " << path << "\n";
        return 1;
    }
    platform::nrbf::ReadResult read = platform::nrbf::Read(bytes);
    if (!read.document) {
        err << "print-save: " << path << " is not a saved game: " << read.error << "\n";
        return 1;
    }
    const platform::nrbf::Object& root = *read.document->root;
    nlohmann::ordered_json json;
    std::string error;
    // A root of any other class goes to the game data decoder, whose error is then the one
    // reported.
    if (root.IsClass("AdsData")) {
        auto ads = save::DecodeAdsData(root);
        if (ads.record) json = save::ToJson(*ads.record);
        error = ads.error;
    } else {
        auto game = save::DecodeGameData(root);
        if (game.record) json = save::ToJson(*game.record);
        error = game.error;
    }
    // The JSON is still null when the chosen decoder gave no record.
    if (json.is_null()) {
        err << "print-save: " << path << " is not a saved game: " << error << "\n";
        return 1;
    }
    // Names typed by players may hold any bytes; invalid UTF-8 is shown as U+FFFD.
    out << json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
}
