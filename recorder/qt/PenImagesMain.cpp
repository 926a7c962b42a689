// pen-images: writes the recorder's twelve pen images (25 x 14 PNG markers, one per
// channel colour, named *.dat) into a folder. Run at build time; the pictures are the
// pen markers the render command draws, so the window and the PNG files agree.
#include <QGuiApplication>
#include <filesystem>
#include <iostream>

#include "canvas/qt/QPainterCanvas.h"
#include "recorder/chart/ChartDraw.h"
#include "recorder/chart/ChartState.h"

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: pen-images FOLDER\nWrites the recorder's pen images (PenData) into FOLDER.\n";
        return argc == 2 ? 0 : 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int c = 0; c < recorder::kChannels; ++c) {
        canvas::QPainterCanvas picture(recorder::kPenImageWidth, recorder::kPenImageHeight);
        recorder::DrawPenMarker(picture, 0, 0, recorder::kChannelColors[c]);
        const std::string path = (folder / recorder::kPenImageNames[c]).string();
        if (!picture.SavePng(path)) {
            std::cerr << "pen-images: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
