// Opens one file as a layer (AddLayer) and saves it twice: with the writer alone on the layer,
// and through the engine's public entry point for "save as" (writeLayerFile, which takes the
// layer's snapshot under the scene lock). Prints the seconds of each and of the open:
//   peer_save_layer <file.gpx> <scratch folder>
// The open and the save-as together are what a converting peer does from one file to another.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/fault/translator.h"

#include "terrakit/formats/gpx_writer.h"
#include "terrakit/model/layer_store.h"

namespace {

template <typename Work>
double secondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    const bool done = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return done ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.gpx> <scratch folder>\n", argv[0]);
        return 2;
    }
    fault::installThreadTranslator();
    const std::string path = argv[1], folder = argv[2];
    const double open = secondsOf([&] { return terrakit::AddLayer(path, false, false, true) == 0; });
    if (open < 0 || terrakit::layers.empty()) {
        std::fprintf(stderr, "AddLayer failed\n");
        return 1;
    }
    const double writer =
        secondsOf([&] { return terrakit::writeTrack_GPX(folder + "/writer.gpx", terrakit::layers.back()) == 0; });
    const double saveAs = secondsOf([&] { return terrakit::writeLayerFile(path, folder + "/saved-as.gpx") == 0; });
    if (writer < 0 || saveAs < 0) {
        std::fprintf(stderr, "saving failed\n");
        return 1;
    }
    std::printf("%.3f %.3f %.3f\n", writer, saveAs, open);
    return 0;
}
