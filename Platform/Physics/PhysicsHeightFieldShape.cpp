// The kit's height-field shape over Bullet's btHeightfieldTerrainShape: 16-bit samples
// (PHY_SHORT) scaled by the field's height scale, spaced by its row scale along X and its column
// scale along Z. Bullet centres its field on the middle of its bounds; the compound around it moves
// that centre so that the shape's origin is the first sample, as the field's users place it.
#include <algorithm>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "Platform/Physics/PhysicsSDK.h"

namespace
{
// Owns the samples (Bullet reads them in place) and the field shape inside the compound.
class OwnedHeightFieldShape final : public btCompoundShape
{
public:
    explicit OwnedHeightFieldShape(const PhysicsHeightFieldDesc& desc) : btCompoundShape(false, 1)
    {
        // Bullet reads sample (i, j) of a field heightStickWidth wide at j * width + i, with i along
        // its local X: the rows (X) become i, the columns (Z) j.
        m_Samples.resize(size_t(desc.rows) * size_t(desc.columns));
        int lo = 32767, hi = -32768;
        for (int row = 0; row < desc.rows; ++row)
            for (int column = 0; column < desc.columns; ++column)
            {
                const short value = desc.samples[size_t(row) * size_t(desc.columns) + size_t(column)];
                m_Samples[size_t(column) * size_t(desc.rows) + size_t(row)] = value;
                lo = std::min<int>(lo, value);
                hi = std::max<int>(hi, value);
            }
        const btScalar minHeight = btScalar(lo) * desc.heightScale, maxHeight = btScalar(hi) * desc.heightScale;
        // Flipped quad edges split each cell along its (x, z)-(x + 1, z + 1) diagonal, as it is drawn.
        m_Field = std::make_unique<btHeightfieldTerrainShape>(desc.rows, desc.columns, m_Samples.data(), desc.heightScale,
                                                             std::min(minHeight, maxHeight), std::max(minHeight, maxHeight), 1,
                                                             PHY_SHORT, true);
        m_Field->setLocalScaling(btVector3(desc.rowScale, 1, desc.columnScale));
        btTransform offset;
        offset.setIdentity();
        offset.setOrigin(btVector3(btScalar(desc.rows - 1) * desc.rowScale * 0.5f, (minHeight + maxHeight) * 0.5f,
                                   btScalar(desc.columns - 1) * desc.columnScale * 0.5f));
        addChildShape(offset, m_Field.get());
    }
    ~OwnedHeightFieldShape() override { removeChildShapeByIndex(0); }

private:
    std::vector<short> m_Samples;
    std::unique_ptr<btHeightfieldTerrainShape> m_Field;
};
} // namespace

btCollisionShape* MakeHeightFieldShape(const PhysicsHeightField& field)
{
    if (!field.GetDesc().IsValid())
        return nullptr;
    return new OwnedHeightFieldShape(field.GetDesc());
}
