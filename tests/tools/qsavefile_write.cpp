// Saves its standard input to the file named by its one argument through QSaveFile,
// as Qt programs save documents: a temporary file beside the target, written, synced
// and renamed over it. Exit 0 when commit() reports success.
#include <QFile>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qsavefile_write FILE < TEXT\n");
        return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read standard input\n");
        return 1;
    }
    const QByteArray text = input.readAll();
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        std::fprintf(stderr, "qsavefile_write: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
