// Link classification of any typed or pasted text: a link the import accepts is a valid http or https
// address with a host, sorted the same way when read again from its own text, and its title and host
// texts are never empty.

#include "fuzz/FuzzSupport.h"
#include "recordings/LinkImporter.h"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const std::optional<QUrl> link = LinkImporter::linkFromText(text);
    const LinkImporter::Kind direct = LinkImporter::classify(QUrl(text));
    (void)direct;
    if (!link)
        return 0;
    const LinkImporter::Kind kind = LinkImporter::classify(*link);
    const std::string shown = link->toString().toStdString();
    FUZZ_EXPECT(kind != LinkImporter::Kind::unsupported, shown);
    FUZZ_EXPECT(link->isValid() && !link->host().isEmpty(), shown);
    FUZZ_EXPECT(link->scheme() == u"http" || link->scheme() == u"https", shown);
    const std::optional<QUrl> again = LinkImporter::linkFromText(QString::fromUtf8(link->toEncoded()));
    FUZZ_EXPECT(again && LinkImporter::classify(*again) == kind, shown);
    FUZZ_EXPECT(!LinkImporter::audioTitle(*link).isEmpty(), shown);
    FUZZ_EXPECT(!LinkImporter::hostOrLink(*link).isEmpty(), shown);
    return 0;
}
