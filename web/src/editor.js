// The scene editor: CodeMirror with the scene language's words highlighted (its keywords, in any
// case as the program reads them by default, numbers, strings, and the three kinds of comment,
// brace comments nesting), and the line of an error marked.

import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { Compartment, EditorState, StateEffect, StateField } from '@codemirror/state';
import {
    Decoration,
    EditorView,
    drawSelection,
    highlightActiveLine,
    keymap,
    lineNumbers,
} from '@codemirror/view';
import { tags } from '@lezer/highlight';

// A tokenizer for CodeMirror's stream parser. state.depth counts the brace comments open.
export function Scene_Language(keywords) {
    const known = new Set(keywords.map((word) => word.toUpperCase()));
    return StreamLanguage.define({
        name: 'halvo',
        startState: () => ({ depth: 0, block: false }),
        copyState: (state) => ({ depth: state.depth, block: state.block }),
        token(stream, state) {
            if (state.depth > 0) {
                while (!stream.eol()) {
                    const c = stream.next();
                    if (c === '{') state.depth += 1;
                    if (c === '}' && --state.depth === 0) break;
                }
                return 'comment';
            }
            if (state.block) {
                if (stream.skipTo('*/')) {
                    stream.pos += 2;
                    state.block = false;
                } else {
                    stream.skipToEnd();
                }
                return 'comment';
            }
            if (stream.eatSpace()) return null;
            if (stream.match('//')) {
                stream.skipToEnd();
                return 'comment';
            }
            if (stream.match('/*')) {
                state.block = true;
                return 'comment';
            }
            if (stream.eat('{')) {
                state.depth = 1;
                return 'comment';
            }
            if (stream.match(/^"[^"]*"?/)) return 'string';
            if (stream.match(/^(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/)) return 'number';
            const word = stream.match(/^[A-Za-z_][A-Za-z0-9_]*/);
            if (word) return known.has(word[0].toUpperCase()) ? 'keyword' : 'variableName';
            stream.next();
            return 'punctuation';
        },
        languageData: { commentTokens: { line: '//', block: { open: '/*', close: '*/' } } },
    });
}

const Scene_Highlights = HighlightStyle.define([
    { tag: tags.keyword, color: '#1f4fbf', fontWeight: 'bold' },
    { tag: tags.number, color: '#9a3412' },
    { tag: tags.string, color: '#0f7b3a' },
    { tag: tags.comment, color: '#6b7280', fontStyle: 'italic' },
    { tag: tags.variableName, color: '#5b2a86' },
]);

// The error line: set with a line number (from 1), cleared with 0.
const Mark_Error = StateEffect.define();
const Error_Line = StateField.define({
    create: () => ({ line: 0, marks: Decoration.none }),
    update(value, transaction) {
        let { line } = value;
        for (const effect of transaction.effects) if (effect.is(Mark_Error)) line = effect.value;
        // An edit keeps the mark where it was while the line still exists.
        if (line > transaction.state.doc.lines) line = 0;
        if (line === value.line && !transaction.docChanged && value.marks !== Decoration.none)
            return value;
        if (line === 0) return { line, marks: Decoration.none };
        const at = transaction.state.doc.line(line).from;
        const mark = Decoration.line({ attributes: { class: 'cm-error-line' } });
        return { line, marks: Decoration.set([mark.range(at)]) };
    },
    provide: (field) => EditorView.decorations.from(field, (value) => value.marks),
});

export class Scene_Editor {
    constructor(parent, text) {
        this.language = new Compartment();
        this.view = new EditorView({
            parent,
            state: EditorState.create({
                doc: text,
                extensions: [
                    lineNumbers(),
                    history(),
                    drawSelection(),
                    highlightActiveLine(),
                    keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
                    this.language.of([]),
                    syntaxHighlighting(Scene_Highlights),
                    Error_Line,
                    EditorView.lineWrapping,
                ],
            }),
        });
    }

    // The scene language's keywords, once the renderer has said which they are.
    Set_Keywords(keywords) {
        this.view.dispatch({ effects: this.language.reconfigure(Scene_Language(keywords)) });
    }

    Text() {
        return this.view.state.doc.toString();
    }

    Set_Text(text) {
        this.view.dispatch({
            changes: { from: 0, to: this.view.state.doc.length, insert: text },
            effects: Mark_Error.of(0),
        });
    }

    // Marks line (counted from 1) and shows it; 0 clears the mark.
    Mark_Line(line) {
        const effects = [Mark_Error.of(line)];
        if (line > 0 && line <= this.view.state.doc.lines) {
            effects.push(EditorView.scrollIntoView(this.view.state.doc.line(line).from, { y: 'center' }));
        }
        this.view.dispatch({ effects });
    }

    Marked_Line() {
        return this.view.state.field(Error_Line).line;
    }
}
