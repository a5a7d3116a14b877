// Patterns become self-joins of the triples table in written order: required
// patterns inner joins, optional ones left joins. A variable stands for the
// column of its first occurrence; later occurrences join on it. rdf:li in
// the predicate position matches every container membership property.
// The database and the constant terms are found by subqueries inside the
// statement, so that a select is one statement reading one consistent state.
// Only predicates, few and named again and again, come as ids the
// connection already knows.
#include "query_translator.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "reply_writer.h"
#include "status.h"
#include "vocabulary.h"

namespace rdfdbd {
namespace {

// A missing database or term makes its subquery NULL, which equals nothing:
// the pattern cannot match. Conditions compare with an id that no term has
// instead, so that "ne" an absent term holds.
const char *const DATABASE_ID = "(SELECT id FROM databases WHERE name = ?)";
// A term's kind, and whether it has a datatype, belong to the command's
// shape: they are written into the SQL, its text and datatype are bound.
std::string termIdSql(const Term &term)
{
    std::string sql = "(SELECT id FROM terms WHERE kind = ";
    sql += static_cast<char>('0' + static_cast<int>(term.kind));
    sql += term.datatype.empty() ? " AND value = ? AND datatype = '')" : " AND value = ? AND datatype = ?)";
    return sql;
}

// PostgreSQL cannot tell the type of a parameter that only a function or
// another parameter surrounds; SQLite needs no type.
const char *numberParameter(SqlDialect dialect)
{
    return dialect == SqlDialect::POSTGRESQL ? "?::float8" : "?";
}

const char *textParameter(SqlDialect dialect)
{
    return dialect == SqlDialect::POSTGRESQL ? "?::text" : "?";
}

// Substring search folding ASCII letters only: SQLite's lower() does no
// more, and PostgreSQL's does no more under the "C" collation.
const char *containsOpening(SqlDialect dialect)
{
    return dialect == SqlDialect::POSTGRESQL ? "strpos(lower((" : "instr(lower((";
}

const char *containsMiddle(SqlDialect dialect)
{
    return dialect == SqlDialect::POSTGRESQL ? ") COLLATE \"C\"), lower((" : ")), lower((";
}

const char *containsEnd(SqlDialect dialect)
{
    return dialect == SqlDialect::POSTGRESQL ? ") COLLATE \"C\"))" : ")))";
}

// The translator writes ? for every parameter; PostgreSQL numbers them. The
// fixed pieces hold no other question mark.
void numberPlaceholders(std::string &sql)
{
    std::string numbered;
    numbered.reserve(sql.size() + sql.size() / 8);
    int next = 1;
    for (char c : sql) {
        if (c != '?') {
            numbered += c;
            continue;
        }
        numbered += '$';
        numbered += std::to_string(next++);
    }
    sql = std::move(numbered);
}

double numberOf(const Term &term)
{
    std::optional<double> number = numericValue(term);
    if (!number)
        throw ProtocolError(STATUS_SYNTAX, "numeric comparison with a term that is no number",
                            formatField(ReplyField::of(term)));
    return *number;
}

void append(std::string &out, std::initializer_list<std::string_view> pieces)
{
    for (std::string_view piece : pieces)
        out += piece;
}

class Translator {
public:
    Translator(const std::string &database, const TermIdLookup &predicateId, SqlDialect dialect)
        : database_(database), predicateId_(predicateId), dialect_(dialect)
    {
    }

    TranslatedSelect run(const SelectCommand &select)
    {
        const size_t patterns = select.patterns.size();
        from_.reserve(64 * patterns);
        where_.reserve(128);
        joinParams_.reserve(8 * patterns);
        whereParams_.reserve(8 + 3 * select.conditions.size());
        for (size_t i = 0; i < select.patterns.size(); ++i)
            addPattern(select.patterns[i], i);
        for (size_t i = 0; i < select.conditions.size(); ++i) {
            where_ += where_.empty() ? "" : " AND ";
            addCondition(select.conditions[i], static_cast<uint32_t>(3 * patterns + 2 * i));
        }

        TranslatedSelect result;
        std::string &sql = result.sql;
        sql.reserve(256 + from_.size() + where_.size());
        sql = "SELECT ";
        std::string termJoins;
        int sqlColumn = 0;
        for (size_t i = 0; i < select.columns.size(); ++i) {
            const Term &term = select.columns[i];
            SelectColumn column;
            if (!term.isVariable()) {
                column.constant = true;
                result.columns.push_back(column);
                continue;
            }
            const std::string alias = "r" + std::to_string(i);
            if (sqlColumn > 0)
                sql += ", ";
            append(sql, {alias, ".kind, ", alias, ".value"});
            append(termJoins, {" LEFT JOIN terms AS ", alias, " ON ", alias, ".id = ", bindingOf(term)});
            column.sqlColumn = sqlColumn;
            sqlColumn += 2;
            result.columns.push_back(std::move(column));
        }
        if (sqlColumn == 0)
            sql += "1";
        sql += " FROM ";
        sql += from_;
        sql += termJoins;
        if (!where_.empty()) {
            sql += " WHERE ";
            sql += where_;
        }
        // Parameters in text order: the join clauses come before WHERE.
        result.params = std::move(joinParams_);
        for (SqlValue &value : whereParams_)
            result.params.push_back(std::move(value));
        result.slots = std::move(joinSlots_);
        result.slots.insert(result.slots.end(), whereSlots_.begin(), whereSlots_.end());
        result.rowsWithoutDatabase = seeded_;
        if (dialect_ == SqlDialect::POSTGRESQL)
            numberPlaceholders(sql);
        return result;
    }

private:
    void addPattern(const TriplePattern &pattern, size_t index)
    {
        const std::string alias = "t" + std::to_string(index);
        // The first required pattern's conditions go to WHERE, after all ON
        // clauses; the others' go to their ON clause.
        const bool firstRequired = index == 0 && !pattern.optional;
        std::string &out = firstRequired ? where_ : from_;
        params_ = firstRequired ? &whereParams_ : &joinParams_;
        slots_ = firstRequired ? &whereSlots_ : &joinSlots_;
        if (firstRequired) {
            append(from_, {"triples AS ", alias});
        } else {
            // A leading optional pattern still needs a left side: one empty row.
            if (index == 0) {
                seeded_ = true;
                from_ += "(SELECT 1) AS seed";
            }
            append(from_, {pattern.optional ? " LEFT JOIN " : " JOIN ", "triples AS ", alias, " ON "});
        }
        if (index > 0 && !seeded_) {
            // Every row of the first pattern is in the database already.
            append(out, {alias, ".db = t0.db"});
        } else {
            append(out, {alias, ".db = ", DATABASE_ID});
            params_->push_back(database_);
            slots_->push_back({ParamSlot::DATABASE});
        }
        const auto first = static_cast<uint32_t>(3 * index);
        addPosition(out, pattern.subject, first, alias, ".s", false);
        addPosition(out, pattern.predicate, first + 1, alias, ".p", true);
        addPosition(out, pattern.object, first + 2, alias, ".o", false);
    }

    void addPosition(std::string &out, const Term &term, uint32_t termIndex, const std::string &alias,
                     const char *position, bool isPredicate)
    {
        const std::string column = alias + position;
        if (term.isVariable()) {
            if (const std::string *bound = findBinding(term.text)) {
                append(out, {" AND ", column, " = ", *bound});
                return;
            }
            bindings_.emplace_back(term.text, column);
            return;
        }
        const std::string id = addTermId(*params_, *slots_, term, termIndex, isPredicate);
        if (isPredicate && term.kind == TermKind::Resource && term.text == vocabulary::RDF_LI) {
            append(out, {" AND (", column, " = ", id, " OR ", alias, ".member > 0)"});
            return;
        }
        append(out, {" AND ", column, " = ", id});
    }

    // Adds the parameters of a constant term's id; returns the SQL for it.
    std::string addTermId(std::vector<SqlValue> &params, std::vector<ParamSlot> &slots, const Term &term,
                          uint32_t termIndex, bool isPredicate)
    {
        if (isPredicate) {
            if (std::optional<int64_t> id = predicateId_(term)) {
                params.push_back(*id);
                slots.push_back({ParamSlot::PREDICATE_ID, termIndex});
                return "?";
            }
        }
        params.push_back(term.text);
        slots.push_back({isPredicate ? ParamSlot::PREDICATE_TEXT : ParamSlot::TERM_TEXT, termIndex});
        if (!term.datatype.empty()) {
            params.push_back(term.datatype);
            slots.push_back({ParamSlot::TERM_DATATYPE, termIndex});
        }
        return termIdSql(term);
    }

    const std::string *findBinding(const std::string &variable) const
    {
        for (const auto &[name, column] : bindings_)
            if (name == variable)
                return &column;
        return nullptr;
    }

    const std::string &bindingOf(const Term &variable) const
    {
        if (const std::string *bound = findBinding(variable.text))
            return *bound;
        throw ProtocolError(STATUS_UNCONSTRAINED_VARIABLE, "unconstrained variable",
                            formatField(ReplyField::of(variable)));
    }

    void addCondition(const Condition &condition, uint32_t left)
    {
        const uint32_t right = left + 1;
        switch (condition.comparison) {
        case Comparison::TermEqual:
        case Comparison::TermNotEqual: {
            const bool equal = condition.comparison == Comparison::TermEqual;
            if (!condition.left.isVariable() && !condition.right.isVariable()) {
                where_ += (condition.left == condition.right) == equal ? "(1 = 1)" : "(1 = 0)";
                return;
            }
            addTermIdOperand(condition.left, left);
            where_ += equal ? " = " : " != ";
            addTermIdOperand(condition.right, right);
            return;
        }
        case Comparison::Contains:
        case Comparison::NotContains:
            where_ += containsOpening(dialect_);
            addTextOperand(condition.left, left);
            where_ += containsMiddle(dialect_);
            addTextOperand(condition.right, right);
            where_ += containsEnd(dialect_);
            where_ += condition.comparison == Comparison::Contains ? " > 0" : " = 0";
            return;
        default:
            addNumberOperand(condition.left, left);
            where_ += numericOperator(condition.comparison);
            addNumberOperand(condition.right, right);
            return;
        }
    }

    static const char *numericOperator(Comparison comparison)
    {
        switch (comparison) {
        case Comparison::NumEqual:
            return " = ";
        case Comparison::NumNotEqual:
            return " != ";
        case Comparison::Less:
            return " < ";
        case Comparison::Greater:
            return " > ";
        case Comparison::LessEqual:
            return " <= ";
        default:
            return " >= ";
        }
    }

    void addTermIdOperand(const Term &term, uint32_t termIndex)
    {
        if (term.isVariable()) {
            where_ += bindingOf(term);
            return;
        }
        append(where_, {"coalesce(", addTermId(whereParams_, whereSlots_, term, termIndex, false), ", -1)"});
    }

    void addTextOperand(const Term &term, uint32_t termIndex)
    {
        if (term.isVariable()) {
            append(where_, {"(SELECT value FROM terms WHERE id = ", bindingOf(term), ")"});
            return;
        }
        whereParams_.push_back(term.text);
        whereSlots_.push_back({ParamSlot::TERM_TEXT, termIndex});
        where_ += textParameter(dialect_);
    }

    void addNumberOperand(const Term &term, uint32_t termIndex)
    {
        if (term.isVariable()) {
            append(where_, {"(SELECT num FROM terms WHERE id = ", bindingOf(term), ")"});
            return;
        }
        whereParams_.push_back(numberOf(term));
        whereSlots_.push_back({ParamSlot::NUMBER, termIndex});
        where_ += numberParameter(dialect_);
    }

    const std::string &database_;
    const TermIdLookup &predicateId_;
    const SqlDialect dialect_;
    bool seeded_ = false;
    std::vector<std::pair<std::string, std::string>> bindings_; // variable, column
    std::string from_;  // tables, and the ON clauses of joined patterns
    std::string where_; // the first required pattern's clauses, then conditions
    std::vector<SqlValue> joinParams_;
    std::vector<SqlValue> whereParams_;
    std::vector<SqlValue> *params_ = &joinParams_;
    std::vector<ParamSlot> joinSlots_;
    std::vector<ParamSlot> whereSlots_;
    std::vector<ParamSlot> *slots_ = &joinSlots_;
};

} // namespace

TranslatedSelect translateSelect(const SelectCommand &select, const TermIdLookup &predicateId,
                                 SqlDialect dialect)
{
    return Translator(select.database, predicateId, dialect).run(select);
}

const Term &slotTerm(const SelectCommand &select, uint32_t term)
{
    const size_t patternTerms = 3 * select.patterns.size();
    if (term < patternTerms) {
        const TriplePattern &pattern = select.patterns[term / 3];
        return term % 3 == 0 ? pattern.subject : term % 3 == 1 ? pattern.predicate : pattern.object;
    }
    const Condition &condition = select.conditions[(term - patternTerms) / 2];
    return (term - patternTerms) % 2 == 0 ? condition.left : condition.right;
}

bool fillParams(const std::vector<ParamSlot> &slots, const SelectCommand &select,
                const TermIdLookup &predicateId, std::vector<SqlValue> &params)
{
    params.clear();
    params.reserve(slots.size());
    for (const ParamSlot &slot : slots) {
        if (slot.source == ParamSlot::DATABASE) {
            params.emplace_back(select.database);
            continue;
        }
        const Term &term = slotTerm(select, slot.term);
        switch (slot.source) {
        case ParamSlot::PREDICATE_ID: {
            std::optional<int64_t> id = predicateId(term);
            if (!id)
                return false;
            params.emplace_back(*id);
            break;
        }
        case ParamSlot::PREDICATE_TEXT:
            if (predicateId(term))
                return false;
            params.emplace_back(term.text);
            break;
        case ParamSlot::TERM_TEXT:
            params.emplace_back(term.text);
            break;
        case ParamSlot::TERM_DATATYPE:
            params.emplace_back(term.datatype);
            break;
        default:
            params.emplace_back(numberOf(term));
            break;
        }
    }
    return true;
}

} // namespace rdfdbd
