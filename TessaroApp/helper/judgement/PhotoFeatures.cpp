/*
 * Turns a PhotoFeatures into a byte record for the per-photo cache and reads one back. toBytes
 * writes a magic number and the format version, then the fixed-size arrays as raw bytes, the
 * scalar measures, every face slot, the directional sharpness, and last the scene band's size,
 * deviations and packed bits. fromBytes reads the same fields in the same order, and any check
 * that fails makes it return none. Any field added must therefore be written and read at the same
 * position in both.
 */
#include "helper/judgement/PhotoFeatures.h"

#include "helper/judgement/SceneBand.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>

namespace {

constexpr quint32 magic = 0x504a4446; // "PJDF"

template <typename Array> void writeArray(QDataStream &out, const Array &values)
{
    // Copies the array's storage byte for byte, sizeof the whole std::array, with no length
    // prefix; the reader must know the size from the type.
    out.writeRawData(reinterpret_cast<const char *>(values.data()), int(sizeof(values)));
}

template <typename Array> bool readArray(QDataStream &in, Array &values)
{
    // Succeeds only when the stream delivered every byte, so a record cut inside an array is
    // rejected here.
    return in.readRawData(reinterpret_cast<char *>(values.data()), int(sizeof(values))) ==
           int(sizeof(values));
}

} // namespace

QByteArray PhotoFeatures::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version and single precision, which writes each float as 32 bits, must match
    // fromBytes or every field after the first float is misread.
    out.setVersion(QDataStream::Qt_6_0);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << magic << formatVersion << luminanceHash;
    writeArray(out, colourLayout);
    writeArray(out, structure);
    writeArray(out, detail);
    writeArray(out, middleTones);
    out << colourfulness << sharpness << coarseSharpness << noise << redBalance << blueBalance
        << blockiness << highlightClip << shadowClip << medianLuma << brightLuma << darkLuma
        << eyesTested << faceCount << closedEyeFaces << eyeOpenness << eyeDarkHeight
        << fullScaleBlocks << eyeAcrossEdges << faceSharpness << nearWhite << channelClip
        << faceRecords;
    // All maxFaceRecords slots are written, unused ones included, so the record's layout does not
    // depend on faceCount or faceRecords.
    for (const FaceRecord &face : faces)
        out << face.x << face.y << face.size << face.openness << face.darkHeight << face.acrossEdges
            << face.relativeDarkHeight << face.irisDepth;
    for (float value : directionalSharpness)
        out << value;
    out << sharpnessWithNoise << detailNoise << saveQuality << fullScaleBlockStep;
    out << sceneBandWidth << sceneBandHeight;
    for (float deviation : sceneBandDeviations)
        out << deviation;
    // The bits carry no length; fromBytes derives it from the width and height written just
    // before, so sceneBand's size must equal SceneBand::packedBytes of them.
    out.writeRawData(reinterpret_cast<const char *>(sceneBand.data()), int(sceneBand.size()));
    return bytes;
}

std::optional<PhotoFeatures> PhotoFeatures::fromBytes(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    quint32 readMagic = 0;
    quint16 version = 0;
    in >> readMagic >> version;
    // A record of another kind or format version is dropped here, before any field is trusted.
    if (readMagic != magic || version != formatVersion)
        return std::nullopt;
    PhotoFeatures features;
    in >> features.luminanceHash;
    if (!readArray(in, features.colourLayout) || !readArray(in, features.structure) ||
        !readArray(in, features.detail) || !readArray(in, features.middleTones))
        return std::nullopt;
    in >> features.colourfulness >> features.sharpness >> features.coarseSharpness >>
        features.noise >> features.redBalance >> features.blueBalance >> features.blockiness >>
        features.highlightClip >> features.shadowClip >> features.medianLuma >>
        features.brightLuma >> features.darkLuma >> features.eyesTested >> features.faceCount >>
        features.closedEyeFaces >> features.eyeOpenness >> features.eyeDarkHeight >>
        features.fullScaleBlocks >> features.eyeAcrossEdges >> features.faceSharpness >>
        features.nearWhite >> features.channelClip >> features.faceRecords;
    for (FaceRecord &face : features.faces)
        in >> face.x >> face.y >> face.size >> face.openness >> face.darkHeight >>
            face.acrossEdges >> face.relativeDarkHeight >> face.irisDepth;
    for (float &value : features.directionalSharpness)
        in >> value;
    in >> features.sharpnessWithNoise >> features.detailNoise >> features.saveQuality >>
        features.fullScaleBlockStep;
    in >> features.sceneBandWidth >> features.sceneBandHeight;
    for (float &deviation : features.sceneBandDeviations) {
        in >> deviation;
        // A NaN, infinite or negative deviation means the bytes are not a valid record.
        if (!std::isfinite(deviation) || deviation < 0)
            return std::nullopt;
    }
    // The size is bounded before it sizes the buffer, so a corrupt width cannot request a huge
    // allocation.
    if (features.sceneBandWidth > SceneBand::longEdge ||
        features.sceneBandHeight > SceneBand::longEdge)
        return std::nullopt;
    // A bit for each value the bands of a plane of that size hold.
    features.sceneBand.resize(
        SceneBand::packedBytes(features.sceneBandWidth, features.sceneBandHeight));
    if (in.readRawData(reinterpret_cast<char *>(features.sceneBand.data()),
                       int(features.sceneBand.size())) != int(features.sceneBand.size()))
        return std::nullopt;
    // More than four claimed faces cannot index the face array.
    if (features.faceRecords > maxFaceRecords)
        return std::nullopt;
    // Leftover bytes mean a layout other than this one, even when every field parsed.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return features;
}
