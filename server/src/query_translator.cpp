// Patterns become self-joins of the triples table in written order: required
// patterns inner joins, optional ones left joins. A variable stands for the
// column of its first occurrence; later occurrences join on it. rdf:li in
// the predicate position matches every container membership property.
#include "query_translator.h"

#include <map>

#include "reply_writer.h"
#include "status.h"
#include "vocabulary.h"

namespace rdfdbd {
namespace {

constexpr int64_t kAbsentTermId = -1;  // no term has it: the pattern cannot match

class Translator {
public:
    Translator(int64_t databaseId, const TermIdLookup& termId)
        : databaseId_(databaseId), termId_(termId) {}

    TranslatedSelect run(const SelectCommand& select) {
        std::string joins;
        for (size_t i = 0; i < select.patterns.size(); ++i) joins += joinFor(select.patterns[i], i);
        std::string where = firstPatternOn_;
        const std::string conditions = conditionsFor(select.conditions);
        if (!conditions.empty()) where += (where.empty() ? "" : " AND ") + conditions;

        TranslatedSelect result;
        std::string columns;
        std::string termJoins;
        int sqlColumn = 0;
        for (size_t i = 0; i < select.columns.size(); ++i) {
            const Term& term = select.columns[i];
            SelectColumn column;
            if (!term.isVariable()) {
                column.constant = true;
                column.term = term;
                result.columns.push_back(column);
                continue;
            }
            const std::string alias = "r" + std::to_string(i);
            columns += (columns.empty() ? "" : ", ") + alias + ".kind, " + alias + ".value";
            termJoins += " LEFT JOIN terms AS " + alias + " ON " + alias + ".id = " +
                         bindingOf(term);
            column.sqlColumn = sqlColumn;
            sqlColumn += 2;
            result.columns.push_back(column);
        }
        if (columns.empty()) columns = "1";
        result.sql = "SELECT " + columns + " FROM " + joins + termJoins;
        if (!where.empty()) result.sql += " WHERE " + where;
        result.params = std::move(joinParams_);
        result.params.insert(result.params.end(), firstPatternParams_.begin(),
                             firstPatternParams_.end());
        result.params.insert(result.params.end(), whereParams_.begin(), whereParams_.end());
        return result;
    }

private:
    std::string joinFor(const TriplePattern& pattern, size_t index) {
        const std::string alias = "t" + std::to_string(index);
        // The first required pattern's conditions go to WHERE, after all ON
        // clauses, so its parameters are kept apart to stay in text order.
        const bool firstRequired = index == 0 && !pattern.optional;
        params_ = firstRequired ? &firstPatternParams_ : &joinParams_;
        std::string on = alias + ".db = ?";
        params_->push_back(databaseId_);
        on += positionCondition(pattern.subject, alias + ".s", false);
        on += positionCondition(pattern.predicate, alias + ".p", true);
        on += positionCondition(pattern.object, alias + ".o", false);
        std::string table = "triples AS " + alias;
        if (firstRequired) {
            firstPatternOn_ = on;
            return table;
        }
        // A leading optional pattern still needs a left side: one empty row.
        if (index == 0) return "(SELECT 1) AS seed LEFT JOIN " + table + " ON " + on;
        return std::string(pattern.optional ? " LEFT JOIN " : " JOIN ") + table + " ON " + on;
    }

    std::string positionCondition(const Term& term, const std::string& column, bool isPredicate) {
        if (term.isVariable()) {
            auto bound = bindings_.find(term.text);
            if (bound == bindings_.end()) {
                bindings_.emplace(term.text, column);
                return {};
            }
            return " AND " + column + " = " + bound->second;
        }
        params_->push_back(termId_(term).value_or(kAbsentTermId));
        if (isPredicate && term.kind == TermKind::Resource && term.text == vocabulary::kRdfLi) {
            const std::string table = column.substr(0, column.find('.'));
            return " AND (" + column + " = ? OR " + table + ".member > 0)";
        }
        return " AND " + column + " = ?";
    }

    const std::string& bindingOf(const Term& variable) const {
        auto bound = bindings_.find(variable.text);
        if (bound == bindings_.end())
            throw ProtocolError(kStatusUnconstrainedVariable, "unconstrained variable",
                                formatField(ReplyField::of(variable)));
        return bound->second;
    }

    std::string conditionsFor(const std::vector<Condition>& conditions) {
        std::string where;
        for (const Condition& condition : conditions)
            where += (where.empty() ? "" : " AND ") + conditionSql(condition);
        return where;
    }

    std::string conditionSql(const Condition& condition) {
        switch (condition.comparison) {
            case Comparison::TermEqual:
            case Comparison::TermNotEqual: {
                const bool equal = condition.comparison == Comparison::TermEqual;
                if (!condition.left.isVariable() && !condition.right.isVariable())
                    return (condition.left == condition.right) == equal ? "1" : "0";
                std::string left = termIdOperand(condition.left);
                return left + (equal ? " = " : " != ") + termIdOperand(condition.right);
            }
            case Comparison::Contains:
            case Comparison::NotContains: {
                std::string left = textOperand(condition.left);
                std::string right = textOperand(condition.right);
                return "instr(lower(" + left + "), lower(" + right + "))" +
                       (condition.comparison == Comparison::Contains ? " > 0" : " = 0");
            }
            default: {
                std::string left = numberOperand(condition.left);
                std::string right = numberOperand(condition.right);
                return left + numericOperator(condition.comparison) + right;
            }
        }
    }

    static const char* numericOperator(Comparison comparison) {
        switch (comparison) {
            case Comparison::NumEqual: return " = ";
            case Comparison::NumNotEqual: return " != ";
            case Comparison::Less: return " < ";
            case Comparison::Greater: return " > ";
            case Comparison::LessEqual: return " <= ";
            default: return " >= ";
        }
    }

    std::string termIdOperand(const Term& term) {
        if (term.isVariable()) return bindingOf(term);
        whereParams_.push_back(termId_(term).value_or(kAbsentTermId));
        return "?";
    }

    std::string textOperand(const Term& term) {
        if (term.isVariable()) return "(SELECT value FROM terms WHERE id = " + bindingOf(term) + ")";
        whereParams_.push_back(term.text);
        return "?";
    }

    std::string numberOperand(const Term& term) {
        if (term.isVariable()) return "(SELECT num FROM terms WHERE id = " + bindingOf(term) + ")";
        std::optional<double> number = numericValue(term);
        if (!number)
            throw ProtocolError(kStatusSyntax, "numeric comparison with a term that is no number",
                                formatField(ReplyField::of(term)));
        whereParams_.push_back(*number);
        return "?";
    }

    int64_t databaseId_;
    const TermIdLookup& termId_;
    std::map<std::string, std::string> bindings_;
    std::string firstPatternOn_;
    std::vector<SqlValue> joinParams_;
    std::vector<SqlValue> firstPatternParams_;
    std::vector<SqlValue> whereParams_;
    std::vector<SqlValue>* params_ = &joinParams_;
};

}  // namespace

TranslatedSelect translateSelect(const SelectCommand& select, int64_t databaseId,
                                 const TermIdLookup& termId) {
    return Translator(databaseId, termId).run(select);
}

}  // namespace rdfdbd
