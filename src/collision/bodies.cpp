#include "collision/bodies.hpp"

#include "collision/verify.hpp"
#include "geometryMath.hpp"
#include "py/cast.hpp"
#include "resources/entity.hpp"
#include "resources/motionComponents.hpp"

#include <algorithm>

namespace {

// An unfinished catch-up (a failed allocation unwinds it) leaves the snapshot to be read
// afresh.
template <class Lose> class Unfinished {
  public:
    explicit Unfinished(Lose lose) : lose_(lose) {}
    ~Unfinished() {
        if (!done_) lose_();
    }
    void done() { done_ = true; }

  private:
    Lose lose_;
    bool done_ = false;
};

} // namespace

// --- BodyIndex --------------------------------------------------------------------------------

bool BodyIndex::catchUp(PyObject* list, PyObject* owner, Py_ssize_t held) {
    Unfinished unfinished([this] { lose(); });
    if (list != list_ || owner != owner_ || reader_.lost()) {
        readAll(list, owner, held);
        unfinished.done();
        if (verify::on()) checkAgainstFresh(list, owner);
        return true;
    }
    ++catchUps_;
    marked_.clear();
    moves_.clear();
    // What the log names: a vector written moves its bodies; anything else of a body (its
    // entity, components dict, component fields) has it read again, which also tells
    // whether a container handed out is still held elsewhere.
    bool listTouched = false;
    reader_.read([&](PyObject* object, bool handOut) {
        if (object == owner_) {
            listTouched = true;
            return;
        }
        parts_.forEach(object, [&](uint32_t entry) {
            if (roleOf(entry) != vectorRole)
                mark(idOf(entry));
            else if (!handOut)
                moves_.push_back({idOf(entry), object});
        });
    });
    bool changed = false;
    if (listTouched || (stale_ && listShared_)) {
        if (!sameItems(list)) {
            splice(list);
            changed = true;
        }
        listShared_ = sharedList(list, owner, held);
    }
    // What the log cannot tell, now that the list is known to hold the entities read.
    if (stale_) checkSharedDicts();
    changed = changed || !marked_.empty();
    readMarked();
    for (auto [id, vector] : moves_)
        if (markedIn_[id] != catchUps_) changed = move(id, vector) || changed;
    if (stale_ && !sharedFlags_.empty()) flagsKnown_ = false;
    stale_ = false;
    if (settle_) grid_.settle();
    settle_ = false;
    unfinished.done();
    if (verify::on()) checkAgainstFresh(list, owner);
    return changed;
}

void BodyIndex::readAll(PyObject* list, PyObject* owner, Py_ssize_t held) {
    for (Body& body : bodies_) {
        letGoOf(body);
    }
    letGo(ownerHeld_);
    list_ = list;
    owner_ = owner;
    if (holdsOwner_) ownerHeld_ = py::Ref::borrow(owner);
    auto count = size_t(PyList_GET_SIZE(list));
    PyObject** items = PySequence_Fast_ITEMS(list);
    entities_.assign(items, items + count);
    idAt_.resize(count);
    placeOf_.resize(count);
    bodies_.clear();
    bodies_.resize(count);
    hot_.assign(count, Hot{nullptr, 0.0, false, false, false});
    markedIn_.assign(count, 0);
    freeIds_.clear();
    unplain_.clear();
    unplainFlags_.clear();
    sharedDicts_.clear();
    sharedFlags_.clear();
    parts_.clear(5 * count);
    std::vector<collision::GridBody> placed(count);
    for (size_t i = 0; i < count; ++i) {
        idAt_[i] = placeOf_[i] = uint32_t(i);
        bodies_[i].entity = py::Ref::borrow(items[i]);
        bodies_[i].living = true;
        placed[i] = readFields(uint32_t(i));
    }
    grid_.build(placed);
    listShared_ = sharedList(list, owner, held);
    reader_.start(count);
    stale_ = settle_ = false;
    flagsKnown_ = true;
}

void BodyIndex::releaseLetGo() {
    // Taken out first: a finalizer may reach this snapshot again.
    std::vector<py::Ref> going;
    going.swap(letGo_);
}

int BodyIndex::visit(visitproc visit, void* arg) const {
    for (const Body& body : bodies_) {
        Py_VISIT(body.entity.get());
        Py_VISIT(body.collider.get());
        Py_VISIT(body.position.get());
        Py_VISIT(body.vector.get());
    }
    for (const py::Ref& held : letGo_)
        Py_VISIT(held.get());
    Py_VISIT(ownerHeld_.get());
    return 0;
}

void BodyIndex::clear() {
    for (Body& body : bodies_) {
        forgetBody(uint32_t(&body - bodies_.data()));
        letGoOf(body);
    }
    letGo(ownerHeld_);
    lose();
    releaseLetGo();
}

// Whether something besides the system and the caller holds the list, or the system no
// longer does; without the audit hook, whatever holds it.
bool BodyIndex::sharedList(PyObject* list, PyObject* owner, Py_ssize_t held) const {
    bool owned = py::cast<AbstractSystem>(owner)->entities == list;
    return !py::changes::sealsHold() || !owned || Py_REFCNT(list) != held + 1;
}

bool BodyIndex::sameItems(PyObject* list) const {
    auto count = size_t(PyList_GET_SIZE(list));
    return count == entities_.size() &&
           std::equal(entities_.begin(), entities_.end(), PySequence_Fast_ITEMS(list));
}

// The list as it is now, from what was read: the items before and after the part that
// changed keep their bodies (those after it move along), the part that changed keeps the
// bodies of the entities still in it and reads the new ones.
void BodyIndex::splice(PyObject* list) {
    auto count = size_t(PyList_GET_SIZE(list));
    PyObject** items = PySequence_Fast_ITEMS(list);
    size_t before = entities_.size(), head = 0, tail = 0;
    while (head < before && head < count && entities_[head] == items[head])
        ++head;
    while (tail < before - head && tail < count - head &&
           entities_[before - 1 - tail] == items[count - 1 - tail])
        ++tail;
    size_t oldEnd = before - tail, newEnd = count - tail;
    // The bodies of the old part that the new part still holds, each taken once.
    std::vector<uint32_t> ids(newEnd - head, UINT32_MAX);
    std::vector<bool> kept(oldEnd - head, false);
    for (size_t place = head; place < newEnd; ++place)
        parts_.forEach(items[place], [&](uint32_t entry) {
            uint32_t id = idOf(entry), at = placeOf_[id];
            if (ids[place - head] != UINT32_MAX || roleOf(entry) != entityRole) return;
            if (at < head || at >= oldEnd || kept[at - head]) return;
            kept[at - head] = true;
            ids[place - head] = id;
        });
    for (size_t place = head; place < oldEnd; ++place)
        if (!kept[place - head]) dropBody(idAt_[place]);
    for (size_t place = head; place < newEnd; ++place)
        if (ids[place - head] == UINT32_MAX)
            ids[place - head] = newBody(items[place], uint32_t(place));
    entities_.erase(entities_.begin() + ptrdiff_t(head), entities_.begin() + ptrdiff_t(oldEnd));
    entities_.insert(entities_.begin() + ptrdiff_t(head), items + head, items + newEnd);
    idAt_.erase(idAt_.begin() + ptrdiff_t(head), idAt_.begin() + ptrdiff_t(oldEnd));
    idAt_.insert(idAt_.begin() + ptrdiff_t(head), ids.begin(), ids.end());
    for (size_t place = head; place < count; ++place)
        placeOf_[idAt_[place]] = uint32_t(place);
}

uint32_t BodyIndex::newBody(PyObject* entity, uint32_t place) {
    uint32_t id;
    if (!freeIds_.empty()) {
        id = freeIds_.back();
        freeIds_.pop_back();
    } else {
        id = uint32_t(bodies_.size());
        bodies_.emplace_back();
        hot_.push_back({nullptr, 0.0, false, false, false});
        placeOf_.push_back(0);
        markedIn_.push_back(0);
    }
    Body& body = bodies_[id];
    body.entity = py::Ref::borrow(entity);
    body.living = true;
    placeOf_[id] = place;
    readBody(id);
    return id;
}

void BodyIndex::dropBody(uint32_t id) {
    forgetBody(id);
    grid_.remove(id);
    Body& body = bodies_[id];
    letGoOf(body);
    body = Body{};
    hot_[id] = {nullptr, 0.0, false, false, false};
    freeIds_.push_back(id);
}

void BodyIndex::letGo(py::Ref& held) {
    if (held) letGo_.push_back(std::move(held));
}

void BodyIndex::letGoOf(Body& body) {
    letGo(body.entity);
    letGo(body.collider);
    letGo(body.position);
    letGo(body.vector);
}

void BodyIndex::hold(py::Ref& held, PyObject* object) {
    if (held.get() == object) return;
    letGo(held);
    held = py::Ref::borrow(object);
}

// --- IdSet --------------------------------------------------------------------------------

void IdSet::insert(uint32_t id) {
    if (id >= at_.size()) at_.resize(id + 1, absent);
    if (at_[id] != absent) return;
    at_[id] = uint32_t(ids_.size());
    ids_.push_back(id);
}

void IdSet::erase(uint32_t id) {
    if (id >= at_.size() || at_[id] == absent) return;
    uint32_t moved = ids_.back();
    ids_[at_[id]] = moved;
    at_[moved] = at_[id];
    ids_.pop_back();
    at_[id] = absent;
}

// --- reading a body -----------------------------------------------------------------------

// Whatever the body was known by: out of the parts index and of the lists of bodies that
// need more than the grid. What it holds it keeps, to compare with what it reads next.
void BodyIndex::forgetBody(uint32_t id) {
    Body& body = bodies_[id];
    if (!body.living) return;
    parts_.erase(body.entity.get(), entry(id, entityRole));
    if (body.position) parts_.erase(body.position.get(), entry(id, positionRole));
    if (body.collider) parts_.erase(body.collider.get(), entry(id, colliderRole));
    if (body.vector) parts_.erase(body.vector.get(), entry(id, vectorRole));
    if (body.dictNoted) parts_.erase(body.components.dict, entry(id, dictRole));
    body.dictNoted = false;
    unplain_.erase(id);
    unplainFlags_.erase(id);
    sharedDicts_.erase(id);
    sharedFlags_.erase(id);
}

// Reads a body afresh from its entity, which it holds: its components looked up in its dict
// when every key is a class (so that the lookups run no Python code), the vector its
// position holds, its flags' plainness; and whether something besides its entity and its
// component holds the dict and the flag list. What the grid keeps of it is returned.
collision::GridBody BodyIndex::readFields(uint32_t id) {
    Body& body = bodies_[id];
    bool sealed = py::changes::sealsHold();
    PyObject *collider = nullptr, *position = nullptr;
    body.dictShared = body.flagsShared = false;
    body.flags = nullptr;
    body.components = DictSeen{};
    if (PyObject* components = plainComponents(body.entity.get())) {
        body.components.seen(components);
        if (py::dictChangesNoted && body.components.tagged) {
            parts_.insert(components, entry(id, dictRole));
            body.dictNoted = true;
        } else {
            body.dictShared = !sealed || Py_REFCNT(components) != 1;
            if (body.dictShared) sharedDicts_.insert(id);
        }
        if (body.components.classKeys) {
            collider = PyDict_GetItem(components, py::asObject(CollisionComponent::type));
            position = PyDict_GetItem(components, py::asObject(PositionComponent::type));
        }
    }
    hold(body.collider, py::asObject(py::instanceOf<CollisionComponent>(collider)));
    hold(body.position, py::asObject(py::instanceOf<PositionComponent>(position)));
    parts_.insert(body.entity.get(), entry(id, entityRole));
    if (body.position) parts_.insert(body.position.get(), entry(id, positionRole));
    if (body.collider) parts_.insert(body.collider.get(), entry(id, colliderRole));
    auto* place = py::instanceOf<PositionComponent>(body.position.get());
    Vector2* vector = place ? place->position() : nullptr;
    Hot& hot = hot_[id];
    if (!body.collider || !vector) {
        hold(body.vector, nullptr);
        hot = {nullptr, 0.0, false, false, false};
        unplain_.insert(id);
        return {0.0, 0.0, 0.0, true};
    }
    auto* component = py::cast<CollisionComponent>(body.collider.get());
    hold(body.vector, py::asObject(vector));
    body.vectorShared = false;
    parts_.forEach(vector, [&](uint32_t entry) {
        if (roleOf(entry) != vectorRole) return;
        bodies_[idOf(entry)].vectorShared = body.vectorShared = true;
    });
    parts_.insert(vector, entry(id, vectorRole));
    PyObject* flags = component->hasFlags;
    body.flags = flags;
    hot = {component, component->radius, true, component->isOnlyTrigger, plainFlags(flags)};
    if (!hot.plainFlags) unplainFlags_.insert(id);
    body.flagsShared = PyList_CheckExact(flags) && (!sealed || Py_REFCNT(flags) != 1);
    if (body.flagsShared) sharedFlags_.insert(id);
    return {vector->x, vector->y, component->radius, false};
}

void BodyIndex::readBody(uint32_t id) {
    forgetBody(id);
    grid_.put(id, readFields(id));
}

void BodyIndex::mark(uint32_t id) {
    if (markedIn_[id] == catchUps_) return;
    markedIn_[id] = catchUps_;
    marked_.push_back(id);
}

void BodyIndex::readMarked() {
    for (uint32_t id : marked_)
        if (bodies_[id].living) readBody(id);
    marked_.clear();
}

// The dicts held elsewhere whose changes are not noted: read again where the dict's version
// tag moved. A body that the log names is read again anyway; for any other, its entity
// (which holds the dict) still holds the dict read, since every write of that field is
// noted, so only the dict's tag is read. The dicts lie all over the host's memory: each is
// fetched a few bodies ahead.
void BodyIndex::checkSharedDicts() {
    const uint32_t* ids = sharedDicts_.begin();
    size_t count = sharedDicts_.size();
    constexpr size_t ahead = 8;
    for (size_t k = 0; k < count; ++k) {
        if (k + ahead < count) __builtin_prefetch(bodies_[ids[k + ahead]].components.dict);
        uint32_t id = ids[k];
        if (markedIn_[id] != catchUps_ && !bodies_[id].components.unchanged()) mark(id);
    }
}

// The flag lists held elsewhere: whether each can still be searched from here. Each is the
// list its component held when read (every write of that field is noted, and the snapshot
// is caught up), which the component holds; fetched a few bodies ahead.
void BodyIndex::knowFlags() {
    if (flagsKnown_) return;
    const uint32_t* ids = sharedFlags_.begin();
    size_t count = sharedFlags_.size();
    constexpr size_t ahead = 8;
    for (size_t k = 0; k < count; ++k) {
        if (k + ahead < count) __builtin_prefetch(bodies_[ids[k + ahead]].flags);
        uint32_t id = ids[k];
        Hot& hot = hot_[id];
        bool plain = plainFlags(bodies_[id].flags);
        if (plain == hot.plainFlags) continue;
        hot.plainFlags = plain;
        if (plain)
            unplainFlags_.erase(id);
        else
            unplainFlags_.insert(id);
    }
    flagsKnown_ = true;
}

bool BodyIndex::move(uint32_t id, PyObject* vector) {
    const Body& body = bodies_[id];
    // Still the body's vector: nothing that holds it was written since it was read.
    if (!body.living || body.vector.get() != vector) return false;
    auto* moved = py::cast<Vector2>(vector);
    grid_.move(id, moved->x, moved->y);
    return true;
}

void BodyIndex::vectorMoved(PyObject* vector, uint32_t& hint) {
    // Only when this write is all that happened since the snapshot was last true; the
    // next catch-up reads it otherwise.
    if (stale_ || !reader_.takeOnly(vector)) return;
    if (hint < bodies_.size() && !bodies_[hint].vectorShared && move(hint, vector)) return;
    parts_.forEach(vector, [&](uint32_t entry) {
        if (roleOf(entry) != vectorRole || !move(idOf(entry), vector)) return;
        if (!bodies_[idOf(entry)].vectorShared) hint = idOf(entry);
    });
}

// --- queries ------------------------------------------------------------------------------

namespace {

// A handful of numbers, ascending: compare-and-swap passes without a branch, which a query's
// few candidates in no order would mispredict; std::sort for more.
void sortFound(BodyIndex::Found* first, size_t count) {
    if (count > 32) return std::sort(first, first + count);
    for (size_t i = 1; i < count; ++i)
        for (size_t j = i; j > 0 && first[j - 1] > first[j]; --j)
            std::swap(first[j - 1], first[j]);
}

} // namespace

size_t BodyIndex::candidates(double x, double y, double reach, size_t from, bool withFlags,
                             std::vector<Found>& out) {
    if (withFlags) knowFlags();
    collision::BodyGrid::Answer answer = grid_.candidates(x, y, reach);
    size_t most = answer.count + answer.alwaysCount + (withFlags ? unplainFlags_.size() : 0);
    if (out.size() < most) out.resize(most);
    Found* found = out.data();
    size_t count = 0;
    // Those from `from` on, without a branch.
    auto take = [&](uint32_t id) {
        found[count] = Found(placeOf_[id]) << 32 | id;
        count += size_t(placeOf_[id] >= from);
    };
    answer.forEach(take);
    if (withFlags) std::for_each(unplainFlags_.begin(), unplainFlags_.end(), take);
    sortFound(found, count);
    if (withFlags) count = size_t(std::unique(found, found + count) - found);
    return count;
}

void BodyIndex::alongSegment(double x0, double y0, double x1, double y1, double reach,
                             std::vector<Found>& out) {
    out.clear();
    grid_.alongSegment(x0, y0, x1, y1, reach).forEach([&](uint32_t id) {
        out.push_back(Found(placeOf_[id]) << 32 | id);
    });
}

size_t BodyIndex::firstUnplain() const {
    size_t first = idAt_.size();
    for (uint32_t id : unplain_)
        first = std::min(first, size_t(placeOf_[id]));
    return first;
}
