//! The pretty printer that derived `PrintAttribute` implementations drive;
//! this one records what it is asked to print.

pub mod pp {
    #[derive(Default)]
    pub struct Printer {
        /// The text as printed: a space for `nbsp`, one after a `word_space`.
        pub out: String,
        /// Every call in order: `word(x)`, `word_space(x)`, `nbsp`, `popen`, `pclose`.
        pub calls: Vec<String>,
    }

    impl Printer {
        pub fn word(&mut self, w: &str) {
            self.out.push_str(w);
            self.calls.push(format!("word({w})"));
        }
        pub fn word_space(&mut self, w: &str) {
            self.out.push_str(w);
            self.out.push(' ');
            self.calls.push(format!("word_space({w})"));
        }
        pub fn nbsp(&mut self) {
            self.out.push(' ');
            self.calls.push("nbsp".to_string());
        }
        pub fn popen(&mut self) {
            self.out.push('(');
            self.calls.push("popen".to_string());
        }
        pub fn pclose(&mut self) {
            self.out.push(')');
            self.calls.push("pclose".to_string());
        }
    }
}
