#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvalis-cli"));
    QTextStream err(stderr);
    err << "usage: corvalis-cli <command> [options]\n";
    return 2;
}
