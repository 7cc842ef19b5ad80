;;; eglot_session.el --- an editing session in Emacs with eglot  -*- lexical-binding: t -*-
;; A stock Emacs with its eglot client against `ZevoFinal --lsp': eglot
;; spells the URIs, encodes the messages and applies the edits as it does
;; for a user; the checks read what eglot, flymake and xref give back.
;; Edits are sent when the test says so, where a user's idle time would.
(require 'cl-lib)
(require 'eglot)
(require 'flymake)
(require 'xref)

(defvar zevo-failures nil)
(defun zevo-check (ok what)
  (unless ok (push what zevo-failures))
  ok)

(defun zevo-wait (pred &optional seconds)
  (let ((deadline (+ (float-time) (or seconds 10))))
    (while (and (not (funcall pred)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (funcall pred)))

(define-derived-mode zevo-mode prog-mode "Zevo")
(add-to-list 'auto-mode-alist '("\\.zevo\\'" . zevo-mode))

(let ((logs (getenv "ZEVO_SESSION_LOGS")))
  ;; The server runs behind a recorder that keeps both directions.
  (add-to-list 'eglot-server-programs
               `(zevo-mode . ("python3" ,(getenv "ZEVO_RECORDER") ,(concat logs "/in.log")
                              ,(concat logs "/out.log") ,(getenv "ZEVO_ENGINE") "--lsp"))))
(setq project-find-functions (list (lambda (_dir) (cons 'transient (getenv "ZEVO_WORKSPACE")))))
(setq eglot-sync-connect t
      make-backup-files nil)

(defun zevo-request (method params)
  (condition-case err
      (jsonrpc-request (eglot--current-server-or-lose) method params :timeout 10)
    (error (zevo-check nil (format "%s failed: %S" method err)) nil)))

(defun zevo-goto (line column)
  (goto-char (point-min))
  (forward-line line)
  (forward-char column))

(defun zevo-read (file)
  (with-temp-buffer
    (insert-file-contents file)
    (buffer-string)))

(defun zevo-count (text needle)
  (let ((n 0) (from 0))
    (while (string-match (regexp-quote needle) text from)
      (setq n (1+ n) from (match-end 0)))
    n))

(defun zevo-session ()
  (let* ((root (getenv "ZEVO_WORKSPACE"))
         (main-file (expand-file-name "main.zevo" root))
         (lib-file (expand-file-name "lib.zevo" root)))
    (find-file main-file)
    (apply #'eglot (eglot--guess-contact))
    (let ((server (eglot-current-server))
          (main (current-buffer)))
      (zevo-check server "eglot connected")
      ;; The file on disk lacks its closing end.
      (zevo-check (zevo-wait (lambda () (flymake-start) (flymake-diagnostics)))
                  "diagnostics arrive for main.zevo")
      (zevo-check (cl-some (lambda (d) (string-match-p "unclosed block: expected end" (flymake-diagnostic-text d)))
                           (flymake-diagnostics))
                  (format "the unclosed block is reported: %S" (mapcar #'flymake-diagnostic-text (flymake-diagnostics))))
      (goto-char (point-max))
      (insert "end\n")
      (eglot--signal-textDocument/didChange)
      (zevo-check (zevo-wait (lambda () (flymake-start) (null (flymake-diagnostics))))
                  "diagnostics clear once the block is closed")

      (goto-char (point-max))
      (insert "data is json.")
      (eglot--signal-textDocument/didChange)
      (let* ((completion (zevo-request :textDocument/completion (eglot--TextDocumentPositionParams)))
             (labels (mapcar (lambda (i) (plist-get i :label)) (plist-get completion :items))))
        (zevo-check (and (member "parse" labels) (member "stringify" labels))
                    "completion after json. offers its members"))
      (delete-region (line-beginning-position) (point-max))
      (eglot--signal-textDocument/didChange)

      (zevo-goto 1 1)
      (let ((hover (zevo-request :textDocument/hover (eglot--TextDocumentPositionParams))))
        (zevo-check (string-prefix-p "```zevo\nprint(" (plist-get (plist-get hover :contents) :value))
                    "hover on print shows its signature"))

      (zevo-goto 0 12)
      (let* ((id (xref-backend-identifier-at-point 'eglot))
             (definitions (xref-backend-definitions 'eglot id)))
        (zevo-check (and definitions
                         (file-equal-p (xref-location-group (xref-item-location (car definitions))) lib-file))
                    (format "definition of greet in lib.zevo: %S"
                            (mapcar (lambda (d) (xref-location-group (xref-item-location d))) definitions))))
      ;; The other file opened as a user would open it: eglot manages it too.
      (with-current-buffer (find-file-noselect lib-file)
        (zevo-check (eglot-current-server) "eglot manages lib.zevo")
        (let ((actions (zevo-request :textDocument/codeAction
                                     (list :textDocument (eglot--TextDocumentIdentifier)
                                           :range (list :start '(:line 0 :character 0) :end '(:line 0 :character 0))
                                           :context '(:diagnostics [])))))
          (zevo-check (and (= (length actions) 1)
                           (equal (plist-get (aref actions 0) :title) "Convert http_post to http_request"))
                      "the quick fix for http_post is offered")))

      (with-current-buffer main
        (zevo-goto 0 12)
        (let ((references (xref-backend-references 'eglot (xref-backend-identifier-at-point 'eglot))))
          (zevo-check (= (length references) 3) (format "greet has three references, got %d" (length references))))
        (zevo-check (= (length (zevo-request :workspace/symbol '(:query "greet"))) 1) "one workspace symbol greet")
        (zevo-goto 0 12)
        (eglot-rename "salute")
        (eglot-format-buffer))
      (save-some-buffers t)

      (let ((main-text (zevo-read main-file))
            (lib-text (zevo-read lib-file)))
        (zevo-check (and (= (zevo-count main-text "salute(") 2) (= (zevo-count main-text "greet") 0)
                         (= (zevo-count main-text "salutee") 0))
                    (format "main.zevo renamed once per occurrence:\n%s" main-text))
        (zevo-check (and (= (zevo-count lib-text "func salute(name)") 1) (= (zevo-count lib-text "greet") 0))
                    (format "lib.zevo renamed once:\n%s" lib-text))
        (zevo-check (string-match-p "\n  print(message)\n" main-text)
                    (format "formatting indented the block:\n%s" main-text)))

      ;; eglot answers the shutdown with an exit notification and then ends
      ;; the process itself, so its exit status says nothing of the server;
      ;; the frame check sees the shutdown answered.
      ;; The server ends as soon as it has answered the shutdown, so on a
      ;; busy machine eglot's exit notification can find it gone: only an
      ;; error while it still runs is a failure.
      (let ((process (jsonrpc--process server)))
        (condition-case err
            (eglot-shutdown server)
          (error (zevo-check (not (process-live-p process)) (format "eglot-shutdown failed: %S" err))))
        (zevo-check (zevo-wait (lambda () (not (process-live-p process)))) "the server stops after shutdown")))))

(condition-case err
    (zevo-session)
  (error (zevo-check nil (format "the session ran: %S" err))))
(if zevo-failures
    (progn
      (dolist (f (reverse zevo-failures)) (princ (format "FAILED: %s\n" f)))
      (kill-emacs 1))
  (princ "eglot session: ok\n")
  (kill-emacs 0))
